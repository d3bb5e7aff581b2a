#include "app/TelvanaDoc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QMessageBox>

#include <filesystem>

#include "foundation/LangFormat.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "foundation/ui/CfgPrompt.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"

namespace fs = std::filesystem;

namespace {

CTelvanaDoc::Answer AskUser() {
  const auto button = QMessageBox::question(
      nullptr, QString::fromStdString(glbSettings->m_strProductName),
      QStringLiteral("Save the channel list?"),
      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
  if (button == QMessageBox::Yes) return CTelvanaDoc::Answer::Save;
  if (button == QMessageBox::No) return CTelvanaDoc::Answer::Discard;
  return CTelvanaDoc::Answer::Cancel;
}

// Marked read-only by the user (no write bit at all), or not writable for this process. The
// mark counts for root as well, whom the system lets write anything.
bool IsReadOnly(const std::string& path) {
  struct stat facts {};
  if (::stat(path.c_str(), &facts) == 0 && (facts.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return true;
  return ::access(path.c_str(), W_OK) != 0;
}

// A copy of the list beside it; the list itself stays until the new one replaces it. The copy
// is written aside and renamed over the old backup, so an end in the middle leaves the old one.
bool MakeBackup(const std::string& path) {
  const std::string backup = path + ".bak";
  const std::string partial = backup + ".part";
  std::error_code error;
  if (fs::copy_file(path, partial, fs::copy_options::overwrite_existing, error))
    fs::rename(partial, backup, error);
  if (!error) return true;
  fs::remove(partial, error);
  return false;
}

// The list on disk stays as it was: the user learns that the channels changed since it was
// last saved are not in it (at the close they are lost with the program).
void TellListNotSaved(const std::string& path) {
  const std::string text = FormatLangText(
      glbLangMaster.LocalizeString("IDS_LIST_NOT_SAVED"), "s",
      "The channel list %s could not be written; it stays as it was, without the changes made "
      "since it was last saved.",
      path.c_str());
  TraceMsg("Info: told the user: %s", text.c_str());
  (void)CfgMessageBox({nullptr, text, glbLangMaster.LocalizeString("IDS_MB_TITLE_ATTENTION"),
                       CfgButtons::Ok, CfgIcon::Warning});
}

}  // namespace

CTelvanaDoc::CTelvanaDoc(CProgramServices& services)
    : m_services(services), m_question(&AskUser) {
  m_services.m_pDocument = this;
}

CTelvanaDoc::~CTelvanaDoc() {
  if (glbSettings && m_services.m_pDocument.load() == this) m_services.m_pDocument = nullptr;
}

BOOL CTelvanaDoc::OnOpenDocument(const std::string& path) {
  IBDATreeView* tree = m_services.m_pTreeView.load();
  if (!tree) {
    TraceErr("CTelvanaDoc::OnOpenDocument: no channel tree");
    return FALSE;
  }
  if (!tree->LoadListFile(path)) return FALSE;
  m_bModified = FALSE;
  return TRUE;
}

BOOL CTelvanaDoc::Serialize(const std::string& path) {
  IBDATreeView* tree = m_services.m_pTreeView.load();
  if (!tree) return FALSE;
  return glbSettings->m_bClosing ? tree->SaveListFileOnClose(path) : tree->SaveListFile(path);
}

CTelvanaDoc::Answer CTelvanaDoc::QuerySave() {
  if (glbSettings->SaveListAllways != 0) return Answer::Save;
  m_bModified = TRUE;
  return m_question ? m_question() : Answer::Save;
}

BOOL CTelvanaDoc::SaveListFile(const std::string& path) {
  std::error_code error;
  if (fs::exists(path, error)) {
    // The file's own write permission: the list is replaced by a rename, which ignores it.
    if (IsReadOnly(path)) {
      TraceMsg("Info: the channel list %s is read-only and not saved", path.c_str());
      return TRUE;
    }
    // A damaged list is kept under a name of its own; the backup is the last good one.
    if (CBDASettings::IsKeptDamagedList(path))
      TraceMsg("Info: the damaged channel list %s does not replace its backup", path.c_str());
    else if (!MakeBackup(path))
      TraceErr("CTelvanaDoc: no backup of %s", path.c_str());
  }
  if (!Serialize(path)) {
    TraceError("CTelvanaDoc: the channel list %s could not be written; the old list stays",
               path.c_str());
    TellListNotSaved(path);
    return FALSE;
  }
  m_bModified = FALSE;
  return TRUE;
}

BOOL CTelvanaDoc::SaveAsAnswered(Answer answer) {
  if (answer != Answer::Save) return TRUE;
  std::string path;
  glbSettings->GetListFile(path);
  if (path.empty()) {
    TraceErr("CTelvanaDoc: no list file");
    return FALSE;
  }
  return SaveListFile(path);
}

BOOL CTelvanaDoc::SaveModified() {
  const Answer answer = QuerySave();
  if (answer == Answer::Cancel) return FALSE;
  return SaveAsAnswered(answer);
}
