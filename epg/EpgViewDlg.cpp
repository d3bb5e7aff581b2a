/*
 * Shows the programme guide in a browser view, either as a frameset of generated pages or as a
 * three-column paper view of the favourites. Create writes the frameset pages and navigates to the
 * start page; links in the pages come back as pseudo addresses through HandlePageCommand, which
 * answers with scripts, dialogs or a recording request. A worker thread runs RunUpdate, tunes one
 * favourite after another through the GUI thread and waits for the collector to write its page.
 * That thread and the GUI share atomic flags for cancel, automatic run and visible progress
 * dialog, and whatever touches widgets or the service tree goes through PostToGui. CloseWindow
 * cancels and stops the update before the window is hidden and deleted.
 */
#include "epg/EpgViewDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <strings.h>

#include "epg/EPG_Helper.h"
#include "epg/EpgFiles.h"
#include "foundation/LangMaster.h"
#include "foundation/PathHelpers.h"
#include "foundation/Trace.h"
#include "foundation/WorkerThread.h"
#include "platform/browser/BrowserView.h"
#include "platform/threads/HandOver.h"
#include "platform/threads/TickClock.h"
#include "platform/threads/Wait.h"
#include "resources/lang/TelvanaResource.h"
#include "seams/CommandCodes.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"
#include "settings/FileNameValid.h"
#include "settings/ProgramServices.h"
#include "settings/pages/PageControls.h"
#include "si/DvbText.h"
#include "ui/FrameKeys.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCfgEpgPage = 392;
// EPGData.htm gets this many name cells and as many data cells below them, numbered from 0 in
// their ids.
constexpr int kNameCells = 7;
constexpr int kCellWidth = 330;
// The guide's size where the screen has room for it.
constexpr QSize kGuideSize(1000, 650);
constexpr const char* kNoKey = "00000000000000000000";

// The one set of hooks for the whole process, built at first use. A hook may be unset, so callers
// test it before the call.
EpgWindowHooks& Hooks() {
  static EpgWindowHooks hooks;
  return hooks;
}

// File names are appended directly to this and to HtmlFolder, so both settings have to end with a
// separator. Without settings the result is empty.
std::string EpgFolder() { return glbSettings ? glbSettings->m_strEpgPath : std::string(); }
std::string HtmlFolder() { return glbSettings ? glbSettings->m_strHtmlPath : std::string(); }

// GUI thread; the update thread takes a copy.
const std::vector<std::string>& Favourites() {
  // Static, because the function returns a reference that has to outlive the call.
  static const std::vector<std::string> none;
  return glbSettings ? glbSettings->m_arrEpgFavorites : none;
}

bool PageExists(const std::string& key) {
  // The overload with an error code does not throw: a folder that cannot be read counts as having
  // no page.
  std::error_code error;
  return fs::is_regular_file(EpgFolder() + key + ".htm", error);
}

// Replaces the file's content in place. Binary mode keeps the "\r\n" of the pages as written. The
// result of fclose counts as well, because buffered text may reach the disk only then.
BOOL WriteRaw(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return FALSE;
  const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return (std::fclose(file) == 0 && ok) ? TRUE : FALSE;
}

// Takes resource keys, not texts. With a messageBox hook set, the hook gets the localized texts
// instead of a Qt box. The Qt boxes are modal and hold the caller until they are answered.
void ShowBox(const std::string& textKey, const std::string& titleKey, BOOL error) {
  const std::string text = glbLangMaster.LocalizeString(textKey);
  const std::string title = glbLangMaster.LocalizeString(titleKey);
  if (Hooks().messageBox) {
    Hooks().messageBox(text, title, error);
  } else if (error) {
    QMessageBox::critical(nullptr, QString::fromStdString(title), QString::fromStdString(text));
  } else {
    QMessageBox::information(nullptr, QString::fromStdString(title),
                             QString::fromStdString(text));
  }
}

BOOL CurrentlyRecording() { return glbSettings && glbSettings->IsRecording(FALSE); }

}  // namespace

void SetEpgWindowHooks(EpgWindowHooks hooks) { Hooks() = std::move(hooks); }
const EpgWindowHooks& GetEpgWindowHooks() { return Hooks(); }

// The pages address each other as "../Html" and "../Epg", which on a case-sensitive file system
// fails when the folders are spelled otherwise. For a guide folder "/data/EPG/" this puts a link
// "/data/Epg" beside it that points to "EPG".
void EnsureGuideFolderLinks(const std::string& epgFolder, const std::string& htmlFolder) {
  std::error_code error;
  const auto link = [&](const std::string& folder, const char* name) {
    fs::path target = fs::path(folder).lexically_normal();
    // A path ending in a separator has an empty last part; one step up gives the folder itself,
    // "/data/EPG/" becoming "/data/EPG".
    if (target.has_filename() == false) target = target.parent_path();
    const fs::path data = target.parent_path();
    const fs::path at = data / name;
    // symlink_status looks at the link itself, so a link whose target is gone counts as present
    // and is not created a second time.
    if (fs::exists(fs::symlink_status(at, error)) || target.filename() == name) return;
    // The target is the bare folder name, resolved from where the link lies, so the link still
    // holds when the parent folder is moved.
    fs::create_directory_symlink(target.filename(), at, error);
    if (error) TraceMsg("Guide folder link %s failed", at.string().c_str());
  };
  link(epgFolder, "Epg");
  link(htmlFolder, "Html");
}

// ---------------------------------------------------------------------------------------------
// Update thread

class CEpgViewDlg::UpdateThread : public CWorkerThread {
 public:
  explicit UpdateThread(CEpgViewDlg& owner) : m_owner(owner) {}
  // The thread is stopped here and not left to the base class: by the time the base destructor
  // runs, this class's Run and m_owner are already gone.
  ~UpdateThread() override { StopAndWait(1000); }

 protected:
  int Run() override {
    m_owner.RunUpdate();
    return 0;
  }

 private:
  CEpgViewDlg& m_owner;
};

// ---------------------------------------------------------------------------------------------
// Progress dialog

CEpgProgressDlg::CEpgProgressDlg(CEpgViewDlg* owner)
    : QDialog(owner), m_pOwner(owner), m_controls(this) {
  setWindowTitle("EPG");
  auto* layout = new QVBoxLayout(this);
  m_pCount = new QLabel(" ", this);
  m_pRunning = new QLabel("Collecting the guide...", this);
  m_pUpdateAll = new QCheckBox("Update all", this);
  m_pBar = new QProgressBar(this);
  // The bar counts tenths of a percent, so that the small steps of a long update still move it.
  m_pBar->setRange(0, 1000);
  m_pBar->setTextVisible(false);
  auto* buttons = new QHBoxLayout;
  m_pStart = new QPushButton("Start", this);
  m_pCancel = new QPushButton("Cancel", this);
  auto* ok = new QPushButton("OK", this);
  buttons->addWidget(m_pStart);
  buttons->addWidget(m_pCancel);
  buttons->addStretch();
  buttons->addWidget(ok);
  layout->addWidget(m_pCount);
  layout->addWidget(m_pRunning);
  layout->addWidget(m_pUpdateAll);
  layout->addWidget(m_pBar);
  layout->addLayout(buttons);
  // The table has to be complete before LocalizeDialog gets it, since the dialog's texts are
  // assigned by these ids.
  m_controls.Add(IDC_EPG_COUNT, m_pCount);
  m_controls.Add(IDC_EPG_RUNNING, m_pRunning);
  m_controls.Add(IDC_EPG_UPDATEALL, m_pUpdateAll);
  m_controls.Add(IDC_EPG_PROGRESSBAR, m_pBar);
  m_controls.Add(IDC_EPG_START, m_pStart);
  m_controls.Add(IDC_EPG_CANCEL, m_pCancel);
  m_controls.Add(IDOK, ok);
  SetToolTipColor(this);
  glbLangMaster.LocalizeDialog("DLG_IDD_EPG_PROGRESS", &m_controls, &m_toolTips);
  m_pUpdateAll->setChecked(glbSettings && glbSettings->UpdateAllEPGFavorites.load() != 0);
  m_pCount->setVisible(false);
  m_pRunning->setVisible(false);
  // OnAutoUpdateTimer starts the thread before it opens this dialog, so Start and the check box
  // are locked from the beginning.
  if (owner && owner->m_bAutoUpdate.load()) ShowRunning();
  connect(m_pStart, &QPushButton::clicked, this, [this] { Click(IDC_EPG_START); });
  connect(m_pCancel, &QPushButton::clicked, this, [this] { Click(IDC_EPG_CANCEL); });
  connect(ok, &QPushButton::clicked, this, [this] { Click(IDOK); });
}

void CEpgProgressDlg::SetCount(const std::string& text) {
  m_pCount->setText(QString::fromStdString(text));
}

void CEpgProgressDlg::SetPosition(double percent) {
  // RunUpdate adds small amounts while it waits for files and can pass 100. A value of 33.33 puts
  // the bar at 333.
  m_dPosition = std::clamp(percent, 0.0, 100.0);
  m_pBar->setValue(static_cast<int>(std::lround(m_dPosition * 10)));
}

void CEpgProgressDlg::ShowRunning() {
  m_pStart->setEnabled(false);
  m_pUpdateAll->setEnabled(false);
  m_pCount->setVisible(true);
  m_pRunning->setVisible(true);
}

void CEpgProgressDlg::Click(UINT id) {
  switch (id) {
    case IDC_EPG_START:
      m_pOwner->StartUpdate(m_pUpdateAll->isChecked() ? TRUE : FALSE);
      ShowRunning();
      break;
    case IDC_EPG_CANCEL:
      m_pOwner->CancelUpdate();
      // With an update still running the dialog stays open; RunUpdate closes it once its loop has
      // ended.
      if (!m_pOwner->IsUpdateRunning()) accept();
      break;
    case IDOK:
      accept();
      break;
    default:
      break;
  }
}

void CEpgProgressDlg::accept() {
  // While the update runs, OK and Enter cancel it; the update closes the dialog when it ends.
  if (m_pOwner->IsUpdateRunning()) {
    m_pOwner->CancelUpdate();
    return;
  }
  // Stored only when the dialog closes through here. RunUpdate and CloseWindow close it with
  // done(), which leaves the stored choice as it was.
  if (glbSettings) glbSettings->UpdateAllEPGFavorites = m_pUpdateAll->isChecked() ? 1 : 0;
  QDialog::accept();
}

// Escape and the title bar's close button arrive here, and follow the same rule as OK.
void CEpgProgressDlg::reject() { accept(); }

// ---------------------------------------------------------------------------------------------
// Guide window

CEpgViewDlg::CEpgViewDlg(CProgramServices& services, int type, QWidget* parent)
    : QDialog(parent),
      m_services(services),
      m_nType(type == TYPE_PAPER ? TYPE_PAPER : TYPE_GUIDE) {}

// The flag goes down first, so that calls still queued by PostToGui find it and do nothing.
CEpgViewDlg::~CEpgViewDlg() {
  *m_alive = false;
  StopUpdateThread();
}

void CEpgViewDlg::StopUpdateThread() {
  // The flag has to be set before the wait. The update thread may be in CallOnGui, waiting for a
  // GUI thread that is itself blocked here; the flag is what lets it leave that loop.
  m_bCancel = 1;
  if (m_pUpdate) m_pUpdate->StopAndWait(1000);
}

BOOL CEpgViewDlg::Create() {
  setWindowTitle("EPG");
  setWindowFlag(Qt::Window);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_pBrowser = new platform::BrowserView(this);
  layout->addWidget(m_pBrowser);
  // Escape closes the window wherever its focus is: the page view keeps every key it gets.
  (void)new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { CloseWindow(); });
  m_pBrowser->SetDefaultTextEncoding("UTF-8");
  // TRUE from HandlePageCommand cancels the navigation: the address was a command, not a page to
  // load.
  m_pBrowser->SetBeforeNavigate([this](const std::string& url, BOOL* cancel) {
    *cancel = HandlePageCommand(url);
  });
  SetToolTipColor(this);
  platform::ControlTable controls(this);
  controls.Add(IDC_EPG_BROWSER, m_pBrowser);
  platform::ToolTipControl toolTips;
  glbLangMaster.LocalizeDialog("DLG_IDD_EPG_VIEW", &controls, &toolTips);

  const std::string html = HtmlFolder();
  const std::string epg = EpgFolder();
  // The folder has to exist before the links are made beside it and PrepareEPG writes into it, and
  // the pages have to be there before Navigate below.
  CreateDirectoryPath(epg.c_str());
  EnsureGuideFolderLinks(epg, html);
  // The pages count languages from 1, so language 0 is written as 1.
  WriteRaw(html + "LngSet.js",
           "var glbLanguageID = " + std::to_string(glbLangMaster.GetCurLanguage() + 1) + ";");
  PrepareEPG();
  if (m_nType == TYPE_PAPER) {
    if (Favourites().empty() && Hooks().showSettings) {
      // The magazine is made of the favourites: the user is told why the settings open.
      ShowBox("IDS_MB_EPG_NOFAVORITES", "IDS_MB_EPG", FALSE);
      Hooks().showSettings(kCfgEpgPage);
    }
    // Counted after the settings dialog, which may just have added the first favourites.
    ComputeColumnTotal();
    m_pBrowser->Navigate(html + "EPGPaperIndex.htm", 0, "", "", "");
    setWindowState(windowState() | Qt::WindowMaximized);
  } else {
    FitToScreen();
    m_pBrowser->Navigate(epg + "EPGIndex.htm", 0, "", "", "");
  }
  return TRUE;
}

QRect CEpgViewDlg::ScreenRoom() const {
  // The screen of the main window is preferred, as the guide opens over it; without a parent it is
  // the dialog's own. An empty rectangle means that no screen is known, and both callers test for
  // it.
  const QWidget* anchor = parentWidget() ? parentWidget()->window() : nullptr;
  const QScreen* screen = anchor ? anchor->screen() : this->screen();
  return screen ? screen->availableGeometry() : QRect();
}

void CEpgViewDlg::FitToScreen() {
  const QRect room = ScreenRoom();
  // The frame that the window manager puts around it is not known before it shows: room for
  // the main window's is left here, and KeepOnScreen corrects it once shown.
  const QWidget* anchor = parentWidget() ? parentWidget()->window() : nullptr;
  QSize frame(0, 0);
  // expandedTo keeps a negative difference from making the room larger than it is.
  if (anchor && anchor->isVisible())
    frame = (anchor->frameGeometry().size() - anchor->geometry().size()).expandedTo(frame);
  // With 1024x600 available and a frame of 0x30, the guide's 1000x650 becomes 1000x570.
  resize(room.isEmpty() ? kGuideSize : kGuideSize.boundedTo(room.size() - frame));
}

void CEpgViewDlg::KeepOnScreen() {
  const QRect room = ScreenRoom();
  QRect outer = frameGeometry();
  // The paper view opens maximized.
  if (m_nType != TYPE_GUIDE || room.isEmpty() || room.contains(outer)) return;
  // What the window manager has added around the inside. It is taken off the room before the
  // inside is limited, and added again for the position.
  const QSize frame = outer.size() - size();
  const QSize inside = size().boundedTo(room.size() - frame);
  if (inside != size()) resize(inside);
  outer.setSize(inside + frame);
  // right() is the last pixel inside, hence the + 1. In a room 1280 wide starting at 0, a window
  // 1010 wide at 400 moves to 270. The outer max wins, so a window that is still too large keeps
  // its left and top edges visible.
  outer.moveLeft(std::max(room.left(), std::min(outer.left(), room.right() + 1 - outer.width())));
  outer.moveTop(std::max(room.top(), std::min(outer.top(), room.bottom() + 1 - outer.height())));
  // For a window, move() places the frame and not the inside, which is why the outer rectangle is
  // used.
  move(outer.topLeft());
}

void CEpgViewDlg::ComputeColumnTotal() {
  const int count = static_cast<int>(Favourites().size());
  // Rounded up to whole pages of three columns: 4 favourites give 6, none gives 0. ShowColumn
  // leaves the surplus columns empty.
  m_nTotal = (count + 2) / 3 * 3;
}

int64_t CEpgViewDlg::WindowProc(UINT message, uint64_t wParam, int64_t lParam) {
  // The message number is held in the settings at run time and so cannot be a case label. Other
  // messages are ignored.
  if (!glbSettings || message != glbSettings->m_uMsgExecCmdEpg.load()) return 0;
  switch (wParam) {
    case EPGMSG_SHOWCOLUMN: ShowColumn(static_cast<int>(lParam)); break;
    case EPGMSG_UPDATEDIALOG: RunUpdateDialog(); break;
    case EPGMSG_AUTOUPDATE: StartUpdateTimer(); break;
    default: break;
  }
  return 0;
}

void CEpgViewDlg::OnIRCommand(UINT command) {
  if (command == CMD_OK || command == CMD_CANCEL) CloseWindow();
}

QImage CEpgViewDlg::PrintWindow() {
  TraceMsg("+OSD+ EpgView begin!");
  QImage picture = m_pBrowser ? m_pBrowser->GrabPage() : QImage();
  TraceMsg("+OSD+ EpgView ready!");
  return picture;
}

// Neither accept nor reject goes on to QDialog, so a close by key, button or remote control takes
// the same path through CloseWindow.
void CEpgViewDlg::accept() { CloseWindow(); }
void CEpgViewDlg::reject() { CloseWindow(); }

void CEpgViewDlg::closeEvent(QCloseEvent* event) {
  // Qt must not close the window by itself: CloseWindow hides it and has it deleted after the
  // update thread has been stopped.
  event->ignore();
  CloseWindow();
}

void CEpgViewDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  KeepOnScreen();
  const QRect inside(mapToGlobal(QPoint(0, 0)), size());
  TraceInfo("CEpgViewDlg: shown at %d,%d, %dx%d", inside.x(), inside.y(), inside.width(),
            inside.height());
}

void CEpgViewDlg::CloseWindow() {
  // Stopping the update, closing the progress dialog and the hook below could each lead back here;
  // the second call ends at once.
  if (m_bClosed) return;
  m_bClosed = true;
  HandKeysToFrameFromNowOn(this);
  // The update may be tuning: it ends and is joined before the window goes.
  StopUpdateThread();
  // done() bypasses the dialog's own accept(), and its finished signal clears m_pProgress.
  if (m_pProgress) m_pProgress->done(QDialog::Accepted);
  hide();
  if (Hooks().windowClosed) Hooks().windowClosed(this);
  // The call may come from a shortcut or an event of this very window, so it is deleted only when
  // control is back in the event loop. The hook above still gets a valid pointer.
  deleteLater();
}

void CEpgViewDlg::RunScript(const std::string& script) {
  if (m_pBrowser) m_pBrowser->ExecScript(script.c_str(), "JavaScript");
}

void CEpgViewDlg::PostToGui(std::function<void()> call) {
  // The queued call holds its own share of the flag, because it may be reached when the window is
  // already gone.
  std::shared_ptr<std::atomic<bool>> alive = m_alive;
  // Queued even when called on the GUI thread: HandlePageCommand relies on the call running after
  // the browser's callback has returned.
  QMetaObject::invokeMethod(
      this, platform::HandedOver([alive, call = std::move(call)] { if (*alive) call(); }),
      Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// Frameset pages

ITreeItem* CEpgViewDlg::FindItem(const std::string& key) const {
  // GUI thread only, like the tree. Null stands both for a missing tree and for a key the tree
  // does not know.
  IBDATreeView* tree = m_services.GetTreeView();
  return tree ? tree->FindTreeItemByKey(IBDATreeView::TREE_HIDDEN, key) : nullptr;
}

// Writes the frameset anew from the pages now in the folder. The service selected in the tree
// fills the first data cell; with nothing selected it is the first page, by file name, that has a
// service.
BOOL CEpgViewDlg::PrepareEPG() {
  const std::string folder = EpgFolder();
  IBDATreeView* tree = m_services.GetTreeView();
  ITreeItem* current = tree ? tree->GetCurrSelTreeItem() : nullptr;
  std::string currentKey = current ? current->GetKey() : kNoKey;
  std::string currentName = current ? current->GetName() : std::string();
  char hour[8];
  const time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  // Two digits, because it serves as the page anchor: at seven o'clock the first cell opens
  // "<key>.htm#07".
  std::snprintf(hour, sizeof hour, "%02d", local.tm_hour);

  std::vector<std::string> lines;
  std::error_code error;
  std::vector<std::string> files;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // The frameset pages written below end in ".htm" too; they drop out of the list because the
    // tree has no item for their names.
    if (it->path().extension() == ".htm") files.push_back(it->path().filename().string());
  }
  // A directory is read in no defined order. Sorting makes the choice of the first page below
  // repeatable.
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) {
    const std::string title = file.substr(0, file.size() - 4);
    ITreeItem* item = tree ? tree->FindTreeItemByKey(IBDATreeView::TREE_HIDDEN, title) : nullptr;
    if (!item) continue;
    const std::string name = item->GetName();
    // The name is broadcast text: markup in the list, a script string in the handler.
    const std::string line = "<!--" + EpgHtmlEscape(si::CutUtf8(name, 5)) +
                             "--><span class=\"cssP\" id=\"P\" TVR=\"" +
                             (item->HasVideo() ? "1" : "0") + "\" F=\"" +
                             (item->GetEPGFavorite() ? "1" : "0") +
                             "\" onClick=\"ShowDataProg('" +
                             EpgHtmlEscape(EpgScriptString(name)) + "','" + file + "');\">" +
                             EpgHtmlEscape(name) + "<br></span>\r\n";
    lines.push_back(line);
    if (title == currentKey) currentName = name;
    // Taken once at most: after the first page with a service, currentKey holds that page's key.
    if (currentKey == kNoKey) {
      currentKey = title;
      currentName = name;
    }
  }
  std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
  // unique compares neighbours, so it needs the sort above with the same comparison. The line
  // contains the file name, so two services of the same name but with different keys both stay.
  lines.erase(std::unique(lines.begin(), lines.end(),
                          [](const std::string& a, const std::string& b) {
                            return strcasecmp(a.c_str(), b.c_str()) == 0;
                          }),
              lines.end());

  const char* head =
      "<html>\r\n<head>\r\n<LINK REL=\"stylesheet\" TYPE=\"text/css\" "
      "HREF=\".\\..\\Html\\ZorbEPGstyles.css\">\r\n";
  std::string contents = std::string(head) +
                         "<SCRIPT Language=\"JavaScript\" src=\".\\..\\Html\\ZorbEPGscript.js\">"
                         "\r\n</SCRIPT>\r\n</head>\r\n<base target=\"Fr_data\">\r\n<body>\r\n"
                         "<div id=\"Programme\">\r\n";
  for (const std::string& line : lines) contents += line;
  contents += "</div>\r\n\t\t\t\t\t\t</body>\r\n\t\t\t\t\t\t</html>\r\n";
  if (!WriteRaw(folder + "EPGContents.htm", contents)) {
    TraceErr("CEpgViewDlg::PrepareEPG() Could't create EPGIndex.htm");
    return FALSE;
  }

  // One page serves all the name cells; ShowColumn later replaces the content of its "CurPrg"
  // element in a single cell.
  WriteRaw(folder + "EPGProgName.htm",
           std::string(head) +
               "<SCRIPT Language=\"JavaScript\" src=\".\\..\\Html\\ZorbEPGscript.js\"></SCRIPT>"
               "\r\n</head>\r\n<body class=\"cssCPB\">\r\n<table class=\"t100\" hspace=0 "
               "vspace=0>\r\n<tr>\r\n<td width=330 height=30 align=\"center\" valign=\"top\" "
               "class=\"cssPN\">\r\n<span class=\"cssCurPrg\" id=\"CurPrg\" winLocked=\"0\" "
               "win=\"0\" onClick=\"lock()\">\r\n<span oncontextmenu=\"PrintIt(0)\">" +
               EpgHtmlEscape(currentName) +
               "</span></span>\r\n</td>\r\n</tr>\r\n</table>\r\n</body>\r\n</html>");

  std::string data = std::string(head) + "</head>\r\n<body>" +
                     "<table height=\"95%\">\r\n\t\t\t      <tr height=\"30\">\r\n";
  // Both cell formats have to fit here with their values filled in; snprintf would cut a longer
  // cell and leave its tags open.
  char cell[512];
  // Cell 0 is visible at first and the others start hidden. The ids and frame names are what the
  // scripts in ShowColumn address, so they have to stay in step.
  for (int i = 0; i < kNameCells; ++i) {
    std::snprintf(cell, sizeof cell,
                  "<td width=%d id=\"PN%d\"%s>\r\n<iframe src=\"EPGProgName.htm\" name=\"nifp%d\" "
                  "id=\"iifp%d\" frameborder=0 border=0 hspace=0 scrolling=no "
                  "style=\"width:%d; height:30;\">\r\n</iframe>\r\n</td>\r\n",
                  kCellWidth, i, i ? " style=\"display:none;\"" : "", i, i, kCellWidth);
    data += cell;
  }
  data += "</tr>\r\n<tr>\r\n";
  for (int i = 0; i < kNameCells; ++i) {
    const std::string source =
        i ? std::string(".\\..\\Html\\ZorbEPGVoid.htm") : currentKey + ".htm#" + hour;
    // The doubled percent sign gives the single one in "height:100%".
    std::snprintf(cell, sizeof cell,
                  "<td width=%d id=\"DA%d\"%s>\r\n<iframe src=\"%s\" name=\"nifd%d\" id=\"iifd%d\" "
                  "frameborder=1 border=0 align=left hspace=0 scrolling=auto "
                  "style=\"width:%d; height:100%%;\">\r\n</iframe>\r\n</td>\r\n",
                  kCellWidth, i, i ? " style=\"display:none;\"" : "", source.c_str(), i, i,
                  kCellWidth);
    data += cell;
  }
  data += "</tr>\r\n</table>\r\n</body>\r\n</html>";
  WriteRaw(folder + "EPGData.htm", data);

  // The start page of the guide view. The frame name Fr_data is used by the scripts in ShowColumn;
  // the row of height 0 holds the invisible frame Fr_void.
  WriteRaw(folder + "EPGIndex.htm",
           "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"\r\n"
           "\"http://www.w3.org/TR/html4/loose.dtd\">\r\n"
           "<html>\r\n<head>\r\n</head>\r\n<frameset frameborder=\"0\" framespacing=\"0\" "
           "border=\"0\" cols=\"165,*\">\r\n<frameset frameborder=\"0\" framespacing=\"0\" "
           "border=\"0\" rows=\"35,40,*,0\">\r\n<frame src=\"./../Html/ZorbEPGwinButtons.htm\" "
           "name=\"Fr_winButtons\" marginwidth=\"3\" marginheight=\"1\" noresize "
           "scrolling=\"no\">\r\n<frame src=\"./../Html/ZorbEPGSelect.htm\" name=\"Fr_time\" "
           "marginwidth=\"4\" marginheight=\"3\" noresize scrolling=\"no\">\r\n<frame "
           "src=\"EPGContents.htm\" name=\"Fr_content\" marginwidth=\"3\" marginheight=\"0\" "
           "noresize scrolling=\"auto\">\r\n<frame src=\"./../Html/ZorbEPGVoid.htm\" "
           "name=\"Fr_void\" marginwidth=\"3\" marginheight=\"1\" noresize "
           "scrolling=\"no\">\r\n</frameset>\r\n<frame src=\"EPGData.htm\" name=\"Fr_data\" "
           "marginwidth=\"2\" marginheight=\"2\" scrolling=\"auto\">\r\n</frameset>\r\n"
           "</html>");
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Paper view

void CEpgViewDlg::ShowColumn(int favourite) {
  // Successive calls take the slots 0, 1, 2 and then 0 again, whatever favourite they show. The
  // order of the calls therefore decides which column is filled.
  if (m_nSlot > 2) m_nSlot = 0;
  const int slot = m_nSlot++;
  const std::vector<std::string>& favourites = Favourites();
  std::string name;
  const std::string s = std::to_string(slot);
  // An index past the end is expected: with 4 favourites the second page asks for 3, 4 and 5, and
  // the last two come out as empty columns.
  if (favourite >= 0 && favourite < static_cast<int>(favourites.size())) {
    const std::string key = favourites[static_cast<size_t>(favourite)];
    if (ITreeItem* item = FindItem(key)) {
      name = item->GetName();
      if (PageExists(key)) {
        RunScript("top.Fr_data.document.getElementById(\"iifd" + s +
                  "\").style.display = 'inline';");
        // The page is addressed through the "Epg" link of EnsureGuideFolderLinks, relative to the
        // Html folder.
        RunScript("ShowDataProgPaper(\"" + EpgScriptString(name) + "\",\"./../Epg/" + key +
                  ".htm\"," + s + ")");
        return;
      }
    }
  }
  // Reached for an empty column, an unknown service and a service without a page: the data cell is
  // hidden, and the name, if known, is shown in grey.
  RunScript("top.Fr_data.document.getElementById(\"iifd" + s + "\").style.display = 'none';");
  // The name becomes markup through innerHTML, so it is escaped for that first and for the script
  // string around it afterwards.
  RunScript("top.Fr_data.nifp" + s +
            ".document.getElementById(\"CurPrg\").innerHTML = \"<span id='dis' "
            "style='color:#C0C0C0; cursor:default;'>" +
            EpgScriptString(EpgHtmlEscape(name)) + "</span>\";");
}

void CEpgViewDlg::PaperStep(int delta) {
  const int oldEnd = m_nEnd;
  // m_nEnd is one past the last column shown. With 6 columns in total, "next" goes from 3 to 6,
  // then to 9, which wraps to 3.
  m_nEnd += delta;
  if (delta > 0) {
    if (m_nEnd > m_nTotal) m_nEnd = 3;
  } else if (m_nTotal < oldEnd - 3) {
    m_nEnd = 3;
  }
  // Going back from the first page gives 0 and wraps to the last one.
  if (m_nEnd < 1) m_nEnd = m_nTotal;
  // For an end of 6 out of 6 the first column is 3, and the counter below reads "2/2". The max
  // covers an empty list of favourites.
  m_nFirst = std::max(0, std::min(m_nEnd - 3, m_nTotal - 3));
  for (int j = m_nFirst; j < m_nEnd; ++j) ShowColumn(j);
  if (m_nTotal >= 4) {
    char counter[64];
    std::snprintf(counter, sizeof counter, "PageCountInit('%d/%d')", m_nFirst / 3 + 1,
                  m_nTotal / 3);
    RunScript(counter);
  }
  if (m_bFirstPage) {
    m_bFirstPage = FALSE;
    if (CurrentlyRecording()) RunScript("ShowRefreshButton(true)");
  }
}

// Collects, for each favourite with a page, the first event row that carries the anchor of the
// hour, and lists these rows by start time in a page of their own.
void CEpgViewDlg::BuildTimeView(int hour) {
  char anchor[32];
  std::snprintf(anchor, sizeof anchor, "<a name=\"%02d\">", hour);
  // Has to match the markup of the time cell in the guide pages character for character. When it
  // is not found the time stays empty, and the row sorts to the front.
  const std::string startMark = "onClick=\"recTimer(this)\" style=\"cursor:hand\">";
  std::vector<std::pair<std::string, std::string>> rows;  // (line, name)
  std::vector<std::string> times;
  for (const std::string& key : Favourites()) {
    ITreeItem* item = FindItem(key);
    if (!item) continue;
    const std::string name = EpgHtmlEscape(item->GetName());
    for (const std::string& line : ReadEpgLines(EpgFolder() + key + ".htm")) {
      if (line.find(anchor) == std::string::npos) continue;
      const size_t at = line.find(startMark);
      const std::string time =
          at == std::string::npos ? std::string() : line.substr(at + startMark.size(), 5);
      size_t pos = 0;
      // Looks from the end for the last time not later than this one and inserts behind it, so
      // equal times keep the order of the favourites. With 20:00 and 20:15 present, 20:10 goes to
      // position 1. Comparing as text works because the times have a fixed width.
      for (size_t i = times.size(); i > 0; --i) {
        if (times[i - 1] <= time) {
          pos = i;
          break;
        }
      }
      // times and rows are parallel lists, so both take the same position.
      times.insert(times.begin() + static_cast<std::ptrdiff_t>(pos), time);
      rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(pos), {line, name});
      // One row per service: later events of the same hour are left out.
      break;
    }
  }
  std::string page =
      "<html>\r\n<head>\r\n<LINK REL=\"stylesheet\" TYPE=\"text/css\" "
      "HREF=\"./ZorbEPGstyles.css\">\r\n<SCRIPT Language=\"JavaScript\" "
      "src=\"EPGPaperScript.js\"></SCRIPT>\r\n</head>\r\n\r\n<body>\r\n\r\n\r\n<table "
      "class=\"t100\">\r\n\r\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string n = std::to_string(i);
    // The name was escaped when it was collected. The row is finished markup from the guide page
    // and goes in unchanged, as escaping it again would show its tags as text.
    page += "<tr>\r\n\t\t<td style=\"width: 200px; height: 30px; overflow: hidden;\" "
            "align=\"center\" class=\"timePN\">\r\n\t\t<span class=\"timeCurPrg\" id=\"TimeName" +
            n + "\">\r\n\t\t" + rows[i].second +
            "\r\n\t\t</span>\r\n\t\t</td>\r\n\t\t\r\n\t\t<td class=\"timebif\">\r\n\t\t<table "
            "id=\"timeProg" +
            n + "\" class=\"t100\" border=0>\r\n\t\t" + rows[i].first +
            "\r\n\t\t</table>\r\n\t\t</td>\r\n\t\t</tr>\r\n\t\t\r\n";
  }
  page += "</table>\r\n\t\r\n\t\r\n\t\r\n\t</body>\r\n\t</html>\r\n";
  // Written to the Html folder, since the page's style sheet and script are addressed relative to
  // it.
  WriteRaw(HtmlFolder() + "EPGPaper_time.htm", page);
  RunScript("CreateTimeView()");
}

// ---------------------------------------------------------------------------------------------
// Page commands

BOOL CEpgViewDlg::HandlePageCommand(const std::string& address) {
  // Both command prefixes have nine characters, so a shorter address can only be an ordinary one.
  // FALSE lets the browser load it.
  if (address.size() <= 8) return FALSE;
  std::string prefix = address.substr(0, 9);
  for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (prefix == "rectimer:") {
    // The job dialog is modal: it opens after the navigation callback has returned.
    PostToGui([this, address] { PlanRecording(address); });
    return TRUE;
  }
  if (prefix != "epgpaper:") return FALSE;
  // The command is the last four characters; an unknown word is swallowed, and the browser still
  // stays on its page.
  std::string word = address.substr(address.size() - 4);
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (word == "next") {
    PaperStep(3);
  } else if (word == "back") {
    PaperStep(-3);
  } else if (word == "refr") {
    // Posted, because either dialog would otherwise open inside the browser's navigation callback.
    PostToGui([this] {
      if (CurrentlyRecording()) {
        ShowBox("IDS_MB_EPG_CANNOUPDATE", "IDS_MB_EPG", FALSE);
      } else {
        RunUpdateDialog();
      }
    });
  } else if (word == "time") {
    int hour = -1;
    if (address.size() >= 6) {
      // The hour stands right before the word: "epgpaper:20time" gives 20. In "epgpaper:time" the
      // two characters are "r:", the hour stays -1 and nothing is built.
      const std::string digits = address.substr(address.size() - 6, 2);
      if (std::isdigit(static_cast<unsigned char>(digits[0])) &&
          std::isdigit(static_cast<unsigned char>(digits[1]))) {
        hour = std::stoi(digits);
      }
    }
    if (hour >= 0 && hour <= 24) BuildTimeView(hour);
  } else if (word == "conf") {
    PostToGui([this] {
      // The favourites may have changed in the settings, so the number of columns is counted
      // again. The columns on view stay until the next step.
      if (Hooks().showSettings && Hooks().showSettings(kCfgEpgPage)) ComputeColumnTotal();
    });
  }
  return TRUE;
}

void CEpgViewDlg::PlanRecording(const std::string& address) {
  EpgFileEvent event;
  bool planned = false;
  if (address.size() > 40) {
    // The token is the end of the address, whatever stands before it; the length test above keeps
    // the subtraction from wrapping.
    const std::string token = address.substr(address.size() - kEpgTokenLength);
    int64_t start = 0, duration = 0;
    // The token only says where to look. Start, length and name of the request come from the event
    // found in the page, which may begin later than the token says.
    if (ParseEpgToken(token, start, duration) &&
        FindEventInFile(EpgFolder(), start, token.substr(0, 20), event)) {
      const time_t t = static_cast<time_t>(event.Start);
      struct tm local {};
      localtime_r(&t, &local);
      EpgRecordRequest request;
      request.year = local.tm_year + 1900;
      request.month = local.tm_mon + 1;
      request.day = local.tm_mday;
      request.hour = local.tm_hour;
      request.minute = local.tm_min;
      // Rounded down to whole minutes: 5430 seconds give 90.
      request.durationMinutes = static_cast<int>(event.Duration / 60);
      request.key = token.substr(0, 20);
      std::string name = EpgTrim(event.Name);
      if (!name.empty()) {
        // Trimmed again because the cut may leave a blank at the end. Without a name request.file
        // keeps its default.
        name = EpgTrim(si::CutUtf8(name, 35));
        MakeFileNameValid(name);
        request.file = name;
      }
      if (Hooks().planRecording) Hooks().planRecording(request);
      planned = true;
    }
  }
  // One refusal for each way to fail: an address too short, an unusable or past token, or no event
  // in the page.
  if (!planned) ShowBox("IDS_MB_REFUSE_REC", "IDS_MB_TITLE_ERROR", TRUE);
}

// ---------------------------------------------------------------------------------------------
// Guide update

void CEpgViewDlg::StartUpdateTimer() {
  // Set before the dialog exists: the dialog reads it to show itself as running, and RunUpdate
  // reads it at its end to close the window.
  m_bAutoUpdate = 1;
  QTimer::singleShot(50, this, [this] { OnAutoUpdateTimer(); });
}

void CEpgViewDlg::OnAutoUpdateTimer() {
  // A flag left over from an earlier cancel would end the new run before its first service.
  m_bCancel = 0;
  m_arrKeys.clear();
  const int count = static_cast<int>(Favourites().size());
  if (count > 0 && !IsUpdateRunning()) {
    DeleteOldEPGFiles(EpgFolder());
    RunScript("PageCountInit(' ')");
    // The range has to be set before Start, since the thread reads it at once.
    m_nUpdateFirst = 0;
    m_nUpdateLast = count - 1;
    if (!m_pUpdate) m_pUpdate = std::make_unique<UpdateThread>(*this);
    m_pUpdate->Start(THREAD_PRIORITY_NORMAL);
  }
  // Opened after the start, which is harmless to the order of work: RunUpdate tunes nothing until
  // m_bProgressShown is set.
  RunUpdateDialog();
}

void CEpgViewDlg::RunUpdateDialog() {
  if (m_pProgress || Favourites().empty()) return;
  m_pProgress = new CEpgProgressDlg(this);
  m_pProgress->setAttribute(Qt::WA_DeleteOnClose);
  // finished arrives before the dialog deletes itself, so m_pProgress does not outlive it.
  connect(m_pProgress, &QDialog::finished, this, [this] {
    m_bProgressShown = false;
    m_pProgress = nullptr;
  });
  m_bProgressShown = true;
  // open() returns at once, so the event loop goes on serving the calls posted by the update
  // thread.
  m_pProgress->open();
}

BOOL CEpgViewDlg::IsUpdateRunning() const {
  // A thread that has been told to stop but has not ended still counts as running.
  return m_pUpdate && m_pUpdate->GetState() != CWorkerThread::STATE_STOPPED;
}

// Updates all favourites or just the three columns on view. Nothing starts without favourites or
// while a run is going on.
void CEpgViewDlg::StartUpdate(BOOL all) {
  m_bCancel = 0;
  m_arrKeys.clear();
  const int count = static_cast<int>(Favourites().size());
  if (count == 0 || IsUpdateRunning()) return;
  if (all) {
    DeleteOldEPGFiles(EpgFolder());
    RunScript("PageCountInit(' ')");
    m_nUpdateFirst = 0;
    m_nUpdateLast = count - 1;
  } else if (m_nFirst >= count) {
    // The view lies beyond the list, as after favourites were removed, so the whole list is
    // updated instead.
    m_nUpdateFirst = 0;
    m_nUpdateLast = count - 1;
  } else if (m_nFirst < 0) {
    m_nUpdateFirst = 0;
    m_nUpdateLast = 2;
  } else {
    m_nUpdateFirst = m_nFirst;
    m_nUpdateLast = m_nFirst + 2;
  }
  // The last page may be partly empty: with 7 favourites and m_nFirst 6, the range 6 to 8 becomes
  // 6 to 6.
  m_nUpdateLast = std::min(m_nUpdateLast, count - 1);
  if (!m_pUpdate) m_pUpdate = std::make_unique<UpdateThread>(*this);
  m_pUpdate->Start(THREAD_PRIORITY_NORMAL);
}

// For the update thread alone; on the GUI thread it would wait for a call that it keeps from
// running itself. FALSE means the run was cancelled before an answer came, and result is then
// untouched.
BOOL CEpgViewDlg::CallOnGui(const std::function<BOOL()>& call, BOOL& result) {
  // Shared with the queued call, which may still run after this function has given up waiting. For
  // the same reason the caller's function must not hold references to local variables.
  auto done = std::make_shared<platform::Event>(true, false);
  auto value = std::make_shared<std::atomic<int>>(FALSE);
  PostToGui([call, done, value] {
    *value = call();
    done->Set();
  });
  while (!done->IsSet()) {
    // Tested between short waits, because StopUpdateThread may be blocking the GUI thread that
    // should answer.
    if (m_bCancel.load() || !m_pUpdate->IsRunning()) return FALSE;
    (void)done->Wait(250);
  }
  result = value->load();
  return TRUE;
}

void CEpgViewDlg::RunUpdate() {
  const std::vector<std::string> favourites = Favourites();
  std::vector<std::string> keys;
  std::vector<int> indexes;
  for (int i = m_nUpdateFirst; i <= m_nUpdateLast && i < static_cast<int>(favourites.size());
       ++i) {
    keys.push_back(favourites[static_cast<size_t>(i)]);
    indexes.push_back(i);
  }
  if (keys.empty()) return;
  // With 4 services a step is 25 percent, and halfStep is 0.125. The bar creeps by that amount per
  // round while files are awaited, and next() then sets it to the exact multiple of the step.
  const double step = 100.0 / static_cast<double>(keys.size());
  const double halfStep = step / 200.0;
  // The old pages go first, so that a page found later in this run is known to be new.
  DeleteEPGFiles(EpgFolder(), keys);
  // Null when the helper is missing or of another class. A tuned service then ends by
  // kFirstEventLimitMs, as no schedule can be reported.
  auto* collector =
      dynamic_cast<CEPG_Helper*>(glbSettings ? glbSettings->GetEpgHelper() : nullptr);

  double bar = 0;
  size_t index = 0;
  bool pending = false;
  uint32_t pendingSince = 0;
  const auto setBar = [this](double value) {
    PostToGui([this, value] {
      if (m_pProgress) m_pProgress->SetPosition(value);
    });
  };
  const auto showColumn = [this](int favourite) {
    PostToGui([this, favourite] { ShowColumn(favourite); });
  };
  // Changes index, so showColumn(indexes[index]) has to be called before it.
  const auto next = [&] {
    ++index;
    pending = false;
    bar = static_cast<double>(index) * step;
    setBar(bar);
  };
  while (!m_bCancel.load() && m_pUpdate->IsRunning()) {
    if (platform::Sleep(250) == platform::WaitResult::Interrupted) break;
    // Idles until the progress dialog is open; the limits of a service do not run yet, as none is
    // pending.
    if (m_bCancel.load() || !m_bProgressShown.load()) continue;
    // Unsigned subtraction stays right when the tick counter wraps: from 4294967000 to 704 gives
    // 1000. The value has a meaning only while a service is pending.
    const uint32_t elapsed = platform::TickCount() - pendingSince;
    // Upper limit for one service, tested first so that it also ends a wait for files that does
    // not finish.
    if (pending && elapsed > kServiceLimitMs) {
      showColumn(indexes[index]);
      next();
      TraceMsg("EPGTimeOut()");
    } else if (pending) {
      // Two stages: once a schedule has been seen, the files are awaited up to the limit above.
      // Without one, the service is given up after kFirstEventLimitMs.
      if (collector && collector->IsScheduleSeen()) {
        if (collector->AreFilesWritten()) {
          showColumn(indexes[index]);
          next();
          TraceMsg("EPG all files written");
        } else {
          bar += halfStep;
          setBar(bar);
          TraceMsg("EPG wait for files...");
        }
      } else if (elapsed > kFirstEventLimitMs) {
        showColumn(indexes[index]);
        next();
        TraceMsg("EPG ist not present!");
      }
    } else {
      // Leaves the loop only with no service pending, so the last one is waited for as well.
      if (index >= keys.size()) break;
      char count[32];
      std::snprintf(count, sizeof count, "%i/%i", static_cast<int>(index + 1),
                    static_cast<int>(keys.size()));
      const std::string text = count;
      PostToGui([this, text] {
        if (m_pProgress) m_pProgress->SetCount(text);
      });
      const std::string key = keys[index];
      // Its old page was deleted at the start, so this one has been written since, while another
      // service was tuned. No tuning is needed.
      if (PageExists(key)) {
        showColumn(indexes[index]);
        next();
        continue;
      }
      TraceMsg("CEpgViewDlg::Run() Before SelChanged()!");
      BOOL tuned = FALSE;
      // The tree belongs to the GUI thread: the service's name is looked up there too.
      auto name = std::make_shared<std::string>(key);
      // The lambda captures by value and shares the name, as CallOnGui requires. No answer means
      // cancelled, and the loop ends without counting the service.
      if (!CallOnGui(
              [this, key, name] {
                const BOOL done = Hooks().tuneService ? Hooks().tuneService(key, FALSE) : FALSE;
                if (ITreeItem* item = done ? FindItem(key) : nullptr) *name = item->GetName();
                return done;
              },
              tuned)) {
        break;
      }
      if (tuned) {
        TraceMsg("CEpgViewDlg::Run() Refresh for TreeItem: %s", name->c_str());
        // From here the rounds above watch the collector, and the time limits count from this
        // moment.
        pending = true;
        pendingSince = platform::TickCount();
        TraceMsg("CEpgViewDlg::Run() After SelChanged()!");
      } else {
        TraceMsg("CEpgViewDlg::Run() Invalid TreeItem for Refresh!");
        next();
      }
    }
  }
  const bool cancelled = m_bCancel.load() != 0;
  // After a cancel from the dialog this still runs, as the dialog waits for it to close.
  if (m_bProgressShown.load()) {
    PostToGui([this] {
      if (m_pProgress) {
        m_pProgress->SetPosition(100);
        // done() and not accept(): the thread may still be running when this is handled, and
        // accept() would then only cancel and leave the dialog open.
        m_pProgress->done(QDialog::Accepted);
      }
    });
    // Back to the service selected in the tree, which is read on the GUI thread.
    PostToGui([this] {
      IBDATreeView* tree = m_services.GetTreeView();
      ITreeItem* current = tree ? tree->GetCurrSelTreeItem() : nullptr;
      if (current && Hooks().tuneService) Hooks().tuneService(current->GetKey(), TRUE);
    });
    TraceMsg("EPG Update finish");
  }
  if (m_bAutoUpdate.load()) {
    // Asked on the update thread. A result of 1 raises STATE_CLOSE_DUE, unless the run was
    // cancelled.
    const int next = Hooks().checkNextTimer ? Hooks().checkNextTimer() : 0;
    if (next == 1 && !cancelled && glbSettings) {
      glbSettings->SetStateFlags(STATE_CLOSE_DUE, 0, TRUE);
    }
    // Posted, because CloseWindow waits for this thread to end; called from here it would wait for
    // itself.
    PostToGui([this] { CloseWindow(); });
    m_bAutoUpdate = 0;
  }
}
