// The tree view's context menu, favourite marks, renaming, play-file deletion and the opening
// and closing of branches.
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>

#include <cstring>
#include <filesystem>

#include "channels/BDATreeView.h"
#include "channels/MediaLibrary.h"
#include "channels/PlayItem.h"
#include "channels/ServiceItem.h"
#include "foundation/LangFormat.h"
#include "foundation/LangMaster.h"
#include "foundation/PathHelpers.h"
#include "foundation/Trace.h"
#include "foundation/ui/CfgPrompt.h"
#include "platform/core/Path.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"
#include "ui/AskDialog.h"

namespace {

// The caption of the refusals around play files.
constexpr const char* kProductCaption = "Lumivox";

// The item type alone also covers folders and roots of the play branch; the picture singles out
// the files.
bool IsPlayFile(const CTreeItem& item) {
  return item.GetItemType() == ITEM_PLAY && item.GetImage() == BMP_PLAY_FILE;
}

// The "My audio" or "My video" folder of the media library: 1 audio, 2 video, 0 neither.
int FavoriteFolderKind(const CTreeItem& item) {
  // The folders are known only by their localized names, so a folder still named in another
  // language gives 0.
  if (item.GetItemType() != ITEM_PLAY || !item.IsFolder()) return 0;
  if (item.Name() == glbLangMaster.LocalizeString("IDS_MY_AUDIO")) return 1;
  if (item.Name() == glbLangMaster.LocalizeString("IDS_MY_VIDEO")) return 2;
  return 0;
}

QString Text(const char* key) { return QString::fromStdString(glbLangMaster.LocalizeString(key)); }

// The id travels in the action's data, where KontextMenu reads it back. It must not be 0, which
// there means that nothing was chosen.
QAction* AddEntry(QMenu& menu, const QString& text, int id) {
  QAction* action = menu.addAction(text);
  action->setData(id);
  return action;
}

// A file title the rename may give: nothing that leaves the folder or hides in a listing.
bool IsValidFileTitle(const std::string& title) {
  if (title.empty() || title == "." || title == "..") return false;
  // The bytes are read as unsigned, so the UTF-8 bytes of an accented letter, 0x80 and above, pass
  // and are not taken for control characters. "a/b" is refused.
  for (unsigned char c : title)
    if (c == '/' || c < 0x20 || c == 0x7F) return false;
  return true;
}

// The key the current slot's graph was tuned with; empty without a graph.
std::string CurrentGraphKey(CProgramServices& services) {
  IFilterGraph* graph = glbSettings ? services.GetCurrentGraph(FALSE) : nullptr;
  if (!graph) return {};
  ChannelInfo info;
  graph->GetChannelInfo(&info);
  // The length is bounded by the array, so a key that fills it without a terminator is not read
  // past its end.
  return std::string(info.szKey, strnlen(info.szKey, sizeof info.szKey));
}

void ShowRefusal(QWidget* parent) {
  CfgMessageBox({parent, glbLangMaster.LocalizeString("IDS_CANNOT_REMOVE_FILE"), kProductCaption,
                 CfgButtons::Ok, CfgIcon::Information});
}

}  // namespace

void CBDATreeView::contextMenuEvent(QContextMenuEvent* event) {
  OnRightClick(event->pos(), event->modifiers());
  event->accept();
}

void CBDATreeView::OnRightClick(const QPoint& pos, Qt::KeyboardModifiers modifiers) {
  // The menu may remove the node (file deletion).
  const QPersistentModelIndex index = indexAt(pos);
  CTreeItem* item = GetTreeItem(index);
  if (!item) return;
  if (modifiers & Qt::ControlModifier) {
    // With Ctrl no menu opens: another node than the current one beeps, and a current network or
    // play file node is left as it is.
    if (index != GetCurrSelItem()) {
      CfgBeep();
    } else if (item->GetImage() == BMP_NETWORK || item->GetImage() == BMP_PLAY_FILE) {
      return;
    }
  } else if (KontextMenu(index, viewport()->mapToGlobal(pos)) == 0 && IsRootPicture(item->GetImage())) {
    // Reached only when no menu was shown, so no command can have deleted the item whose picture
    // the condition reads after the call.
    CloseAllNodes(item->GetItemType());
  }
  // The index turns invalid when the menu's command removed the node. Otherwise a changed
  // favourite mark becomes visible here, as ToggleFavorite does not redraw.
  if (index.isValid()) UpdateNodeLook(index);
}

// Gives null when no entry applies, for example for a play folder that is not one of the two
// favourite folders.
std::unique_ptr<QMenu> CBDATreeView::BuildContextMenu(CTreeItem& item) {
  auto menu = std::make_unique<QMenu>(this);
  if (item.GetItemType() != ITEM_PLAY || FavoriteFolderKind(item)) {
    QAction* favorite = AddEntry(*menu, Text("IDS_MENU_FAVORITE"), MENU_FAVORITE);
    favorite->setCheckable(true);
    favorite->setChecked(item.IsFavorite());
  }
  if (item.GetItemType() != ITEM_PLAY) {
    // Greyed in favourites-only mode, where OnEndLabelEdit would put the favourite name back
    // anyway.
    AddEntry(*menu, Text("IDS_MENU_RENAME_ITEM"), MENU_RENAME)->setEnabled(!glbSettings->ShowHeart);
    CBdaProgItem* record = nullptr;
    if (item.GetProgItem(&record) && record &&
        (!record->m_pAudioTracks.empty() || !record->m_pAC3Tracks.empty())) {
      QMenu* tracks = menu->addMenu(Text("IDS_MENU_LANGUAGE"));
      auto* group = new QActionGroup(tracks);
      // Decides which list may show a check mark, so an audio track and a Dolby track are not both
      // marked as heard.
      const bool ac3Heard = glbSettings->IsAC3Active(FALSE);
      // Ids count the entries made, while the shown numbers count list slots. With two audio
      // tracks and one AC-3 track the audio entries take the first id and the next, the separator
      // the third and the Dolby entry the fourth, yet its text has number 3. An empty slot uses up
      // a number but no id.
      int id = MENU_FIRST_TRACK;
      auto add = [&](const char* key, const char* fallback, int number, WORD pid, bool checked) {
        const std::string text =
            FormatLangText(glbLangMaster.LocalizeString(key), "d", fallback, number);
        QAction* entry = AddEntry(*tracks, QString::fromStdString(text), id++);
        entry->setProperty("pid", int(pid));
        entry->setCheckable(true);
        entry->setChecked(checked);
        group->addAction(entry);
      };
      for (size_t i = 0; i < record->m_pAudioTracks.size(); ++i) {
        if (const auto& track = record->m_pAudioTracks[i])
          add("IDS_FORMAT_AUDIOSTREAM", "Audio %d", int(i + 1), track->m_wPID,
              track->m_wPID == record->m_wAudioPID && !ac3Heard);
      }
      if (!record->m_pAC3Tracks.empty()) tracks->addSeparator()->setData(id++);
      const size_t audioSlots = record->m_pAudioTracks.size();
      for (size_t i = 0; i < record->m_pAC3Tracks.size(); ++i) {
        if (const auto& track = record->m_pAC3Tracks[i])
          add("IDS_FORMAT_DOLBYSTREAM", "Dolby Digital %d", int(audioSlots + i + 1), track->m_wPID,
              track->m_wPID == record->m_wAC3PID && ac3Heard);
      }
    } else {
      menu->addAction(Text("IDS_MENU_LANGUAGE"))->setEnabled(false);
    }
  } else if (IsPlayFile(item)) {
    AddEntry(*menu, Text("IDS_MENU_RENAME_ITEM"), MENU_RENAME);
    menu->addSeparator();
    AddEntry(*menu, Text("IDS_MENU_FILEINFO"), MENU_FILEINFO);
    AddEntry(*menu, Text("IDS_MENU_FILEDELETE"), MENU_FILEDELETE);
  }
  if (menu->isEmpty()) return nullptr;
  return menu;
}

// Returns -1 without an item, 0 when there is no menu to show, and 1 once a menu was shown, even
// if the user chose nothing. OnRightClick uses the 0 to open or close whole branches.
int CBDATreeView::KontextMenu(const QModelIndex& index, const QPoint& globalPos) {
  CTreeItem* item = GetTreeItem(index);
  if (!item) return -1;
  const bool play = item->GetItemType() == ITEM_PLAY;
  if (item->IsFolder() && !play) return 0;
  // Play files and ordinary play folders get a menu only with the ExpandedMenu setting; the two
  // favourite folders do not need it.
  if (play && !FavoriteFolderKind(*item) && !glbSettings->ExpandedMenu) return 0;
  std::unique_ptr<QMenu> menu = BuildContextMenu(*item);
  if (!menu) return 0;
  // A set m_runMenu supplies the id in place of the popup. A dismissed popup gives 0, which runs
  // no command.
  const int id = m_runMenu ? m_runMenu(*menu, globalPos) : [&] {
    QAction* chosen = menu->exec(globalPos);
    return chosen ? chosen->data().toInt() : 0;
  }();
  // The menu must still exist here, because ChooseTrack looks up the PID in its actions.
  if (id != 0) OnMenuCommand(index, id, *menu);
  return 1;
}

void CBDATreeView::OnMenuCommand(const QModelIndex& index, int id, QMenu& menu) {
  CTreeItem* item = GetTreeItem(index);
  if (!item) return;
  auto* play = dynamic_cast<CPlayItem*>(item);
  switch (id) {
    case MENU_FAVORITE:
      ToggleFavorite(*item);
      return;
    case MENU_RENAME:
      // A play file in use keeps its name, since the rename may move the file itself.
      if (play && glbSettings->IsPlayFileInUse(play->GetPath()))
        ShowRefusal(this);
      else
        StartRename(index);
      return;
    case MENU_FILEINFO:
      if (play && IsPlayFile(*play))
        CfgMessageBox({this, play->GetPath(), "", CfgButtons::Ok, CfgIcon::Information});
      return;
    case MENU_FILEDELETE:
      if (play && IsPlayFile(*play)) DeletePlayFile(*play);
      return;
    default:
      if (id >= MENU_FIRST_TRACK) ChooseTrack(*item, id, menu);
  }
}

void CBDATreeView::ToggleFavorite(CTreeItem& item) {
  // A numbered favourite loses its number here: switching it off and on again leaves it a plain
  // favourite.
  item.SetFavoriteID(item.IsFavorite() ? FAVORITE_NONE : FAVORITE_PLAIN);
  const int folder = FavoriteFolderKind(item);
  // The mark of the two media folders is also kept in the settings, because a rescan empties the
  // play roots and makes their nodes anew.
  if (folder == 1) glbSettings->FavoriteNodeAudio = item.IsFavorite() ? 1 : 0;
  if (folder == 2) glbSettings->FavoriteNodeVideo = item.IsFavorite() ? 1 : 0;
}

void CBDATreeView::ChooseTrack(CTreeItem& item, int id, QMenu& menu) {
  CBdaProgItem* record = nullptr;
  if (!item.GetProgItem(&record) || !record) return;
  // One audio track and no AC-3 track leave nothing to choose.
  if (record->m_pAudioTracks.size() <= 1 && record->m_pAC3Tracks.empty()) return;
  const QAction* chosen = nullptr;
  // The search also reaches the track submenu, which is a child of the menu. The separator carries
  // an id too, but no pid property, and so is never taken.
  for (const QAction* action : menu.findChildren<QAction*>())
    if (action->data().toInt() == id && action->property("pid").isValid()) chosen = action;
  if (!chosen) return;
  const WORD pid = WORD(chosen->property("pid").toInt());
  bool ac3 = false;
  // The PID alone tells the kind of track: one found in the AC-3 list changes the record's AC-3
  // PID, any other its audio PID.
  for (const auto& track : record->m_pAC3Tracks) ac3 = ac3 || (track && track->m_wPID == pid);
  if (ac3)
    record->m_wAC3PID = pid;
  else
    record->m_wAudioPID = pid;
  // Only the service the current graph plays: after a picture-in-picture switch the tree's
  // current node may name another slot's service.
  const std::string key = item.GetKey();
  IMainFrame* frame = m_services.GetMainWnd();
  // The test for an empty key is needed because CurrentGraphKey is empty without a graph, and two
  // empty keys would match.
  if (frame && !key.empty() && key == CurrentGraphKey(m_services)) frame->ChangeItemPIDs(2, &item, ac3 ? TRUE : FALSE);
}

void CBDATreeView::UpdateNodeLook(const QModelIndex& index) {
  QStandardItem* node = Visible().itemFromIndex(index);
  CTreeItem* item = GetTreeItem(index);
  if (!node || !item) return;
  QFont font = node->font();
  font.setBold(item->IsFavorite());
  node->setFont(font);
  if (glbSettings)
    node->setForeground(TreeColor(item->IsFavorite() ? glbSettings->ColorTreeFavorite : glbSettings->ColorTreeText));
}

void CBDATreeView::CloseAllNodes(int itemType) {
  const QModelIndex root = GetNodeVisible(itemType);
  if (!root.isValid()) return;
  // The root's state decides for the whole branch: if it is open, all open folders found are
  // closed; if it is closed, all closed ones are opened.
  const bool close = IsExpanded(root);
  std::vector<QPersistentModelIndex> folders;
  WalkVisible(root, [&](const QModelIndex& index) {
    CTreeItem* item = GetTreeItem(index);
    if (item && item->GetItemType() != itemType) return false;
    if (item && item->IsFolder() && IsExpanded(index) == close) folders.emplace_back(index);
    return true;
  });
  // Changed only after the walk, so that the walk compares states it has not altered itself.
  // Persistent indexes stay right if rows move meanwhile.
  for (const QPersistentModelIndex& index : folders) SetExpanded(index, !close);
}

void CBDATreeView::RenumberFavorites(const QModelIndex& parent, BOOL assign) {
  QStandardItem* owner = Visible().itemFromIndex(parent);
  if (!owner) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Numbers follow the rows: three services in rows 0 to 2 get FAVORITE_FIRST and the next two
  // values. A row without an item takes no number, and without assign only the texts and looks are
  // renewed.
  int id = FAVORITE_FIRST;
  for (int row = 0; row < owner->rowCount(); ++row) {
    QStandardItem* child = owner->child(row);
    CTreeItem* item = GetTreeItem(child->index());
    if (!item) continue;
    if (assign) item->SetFavoriteID(id++);
    std::string text;
    item->GenerateFavoriteName(text, FAVORITE_OWN);
    child->setText(QString::fromStdString(text));
    UpdateNodeLook(child->index());
  }
  QApplication::restoreOverrideCursor();
}

void CBDATreeView::StartRename(const QModelIndex& index) {
  QStandardItem* node = Visible().itemFromIndex(index);
  if (!node) return;
  // Nodes can be edited only between here and OnEndLabelEdit. This must come before edit(), which
  // does not open an editor on a node that is not editable.
  node->setEditable(true);
  m_editing = index;
  edit(index);
}

void CBDATreeView::OnEndLabelEdit(const QModelIndex& index, const QString& text) {
  QStandardItem* node = Visible().itemFromIndex(index);
  CTreeItem* item = GetTreeItem(index);
  // Locked again before any check, so that a refused title does not leave the node editable.
  if (node) node->setEditable(false);
  m_editing = QPersistentModelIndex();
  if (!node || !item) return;
  const std::string title = text.toStdString();
  auto* play = dynamic_cast<CPlayItem*>(item);
  if (glbSettings->RenameFileDirect && play && IsPlayFile(*play)) {
    // The title names the file: refused, the node keeps its old name.
    if (!IsValidFileTitle(title)) {
      TraceErr("CBDATreeView::OnEndLabelEdit() refused file title: %s", title.c_str());
      CfgBeep();
      return;
    }
    // If the file no longer exists, nothing is moved and only the node's name changes below.
    if (FileExists(play->GetPath().c_str())) {
      std::string target;
      ReplaceFileTitle(play->GetPath().c_str(), title.c_str(), target);
      // A nonzero result is the error number. An existing file of the new name is not overwritten,
      // and the node then keeps both its name and its path.
      if (const int error = platform::MoveFileNoReplace(play->GetPath(), target)) {
        TraceErr("CBDATreeView::OnEndLabelEdit() %s not renamed: %s", play->GetPath().c_str(),
                 std::strerror(error));
        CfgBeep();
        return;
      }
      // The path follows the file only once it is found under the new name, as playing and
      // deleting go by the path.
      if (FileExists(target.c_str())) play->SetPath(target);
    }
  } else if (!play && glbSettings->ShowHeart) {
    // Favourites-only mode shows favourite names, which are not edited.
    std::string favorite;
    item->GenerateFavoriteName(favorite, item->GetFavoriteID());
    node->setText(QString::fromStdString(favorite));
    return;
  }
  // Reached after every refusal has returned. Without RenameFileDirect a play file changes only
  // its shown name, and its path stays.
  item->SetName(title.c_str());
  node->setText(text);
}

BOOL CBDATreeView::DeletePlayFile(const CPlayItem& item) {
  // A nonzero value skips the question, whatever the setting's name suggests. The dialog's choice
  // is stored only after OK, since any other answer returns first.
  if (!glbSettings->ShowFileRemoveDlg) {
    CAskDialog ask(this);
    if (ask.DoModal() != CFG_IDOK) return FALSE;
    glbSettings->ShowFileRemoveDlg = ask.m_nNeverAgain;
  }
  // A copy, because removing the nodes below can free the item, and the path is still compared
  // until the end.
  const std::string path = item.GetPath();
  if (glbSettings->IsPlayFileInUse(path)) {
    ShowRefusal(this);
    return FALSE;
  }
  std::error_code error;
  std::filesystem::remove(path, error);
  // Removing a file that is already gone is no error, so its leftover nodes are still cleared.
  if (error || std::filesystem::exists(path)) {
    TraceErr("CBDATreeView::DeletePlayFile() %s: %s", path.c_str(), error.message().c_str());
    ShowRefusal(this);
    return FALSE;
  }
  // The file may sit in a folder and in playlists: every node of it goes, in both trees.
  std::vector<QPersistentModelIndex> shown;
  if (Visible().rowCount() > 0) {
    WalkVisible(Visible().index(0, 0), [&](const QModelIndex& index) {
      CTreeItem* at = GetTreeItem(index);
      // The key of a play item is its path, so this finds the file wherever it is listed.
      if (at && at->GetItemType() == ITEM_PLAY && at->IsEqualKey(path.c_str())) shown.emplace_back(index);
      return true;
    });
  }
  // Rows are removed after the walk, not during it. The persistent indexes follow the shifts: with
  // rows 2 and 5 under one parent, removing row 2 turns the other index into row 4. One that went
  // with its parent is invalid and skipped.
  for (const QPersistentModelIndex& index : shown)
    if (index.isValid()) Visible().removeRow(index.row(), index.parent());
  std::vector<const CTreeItem*> kept;
  Hidden().Walk([&](CTreeNode* node) {
    if (node->item && node->item->GetItemType() == ITEM_PLAY && node->item->IsEqualKey(path.c_str()))
      kept.push_back(node->item.get());
    return true;
  });
  // The hidden tree is likewise changed only after its walk has ended.
  for (const CTreeItem* at : kept) DelTreeItemHidden(at);
  return TRUE;
}

void CBDATreeView::OnItemExpanded(const QModelIndex& index) {
  CTreeItem* item = GetTreeItem(index);
  // Opening a play branch has the media library refresh the folder of that name. While
  // m_bSilentExpand is set, branches open without this.
  if (m_bSilentExpand || !item || item->GetItemType() != ITEM_PLAY) return;
  CMediaLibrary(this).RefreshPlayFolder(item->Name());
}
