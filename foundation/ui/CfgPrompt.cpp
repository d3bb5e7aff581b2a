/*
 * Puts messages, modal dialogs, file choices and the beep to the user through Qt, unless a hook is
 * set for that kind. Each kind has its own process-wide hook, empty at first; the asking function
 * tries it before it builds anything in Qt and returns its answer as it stands. A setter replaces
 * the hook, and an empty function brings Qt back. Nothing locks the hooks, so setting and asking
 * belong on the one GUI thread.
 */
#include "foundation/ui/CfgPrompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {

// Returns a reference so that the setter and CfgMessageBox work on the same object. Being built on
// first use, it can be set even during static initialisation.
std::function<int(const CfgMessage&)>& MessageHook() {
  static std::function<int(const CfgMessage&)> hook;
  return hook;
}
std::function<void()>& BeepHook() {
  static std::function<void()> hook;
  return hook;
}

std::function<int(QDialog*)>& DialogHook() {
  static std::function<int(QDialog*)> hook;
  return hook;
}
std::function<std::string(const CfgFileRequest&)>& FileHook() {
  static std::function<std::string(const CfgFileRequest&)> hook;
  return hook;
}

QMessageBox::Icon IconOf(CfgIcon icon) {
  switch (icon) {
    case CfgIcon::Information: return QMessageBox::Information;
    case CfgIcon::Warning: return QMessageBox::Warning;
    case CfgIcon::Question: return QMessageBox::Question;
    case CfgIcon::Error: return QMessageBox::Critical;
    case CfgIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ButtonsOf(CfgButtons buttons) {
  switch (buttons) {
    case CfgButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case CfgButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case CfgButtons::Ok: break;
  }
  return QMessageBox::Ok;
}

}  // namespace

int CfgMessageBox(const CfgMessage& message) {
  // The hook's number goes to the caller unchecked, so it must be one of the CFG_ID values.
  if (MessageHook()) return MessageHook()(message);
  QMessageBox box(IconOf(message.icon), QString::fromStdString(message.caption),
                  QString::fromStdString(message.text), ButtonsOf(message.buttons),
                  message.parent);
  // Matters only for YesNo, the one button set that holds a No.
  if (message.noIsDefault) box.setDefaultButton(QMessageBox::No);
  switch (box.exec()) {
    case QMessageBox::Ok: return CFG_IDOK;
    case QMessageBox::Yes: return CFG_IDYES;
    case QMessageBox::No: return CFG_IDNO;
    // Whatever is not Ok, Yes or No counts as cancel, so callers do best to test for the answer
    // that permits the action.
    default: return CFG_IDCANCEL;
  }
}

void SetCfgMessageBoxHook(std::function<int(const CfgMessage&)> hook) {
  MessageHook() = std::move(hook);
}

int CfgRunDialog(QDialog* dialog) {
  // Checked ahead of the hook, which therefore never receives a null dialog.
  if (!dialog) return QDialog::Rejected;
  if (DialogHook()) return DialogHook()(dialog);
  return dialog->exec();
}

void SetCfgDialogHook(std::function<int(QDialog*)> hook) { DialogHook() = std::move(hook); }

std::string CfgChooseFile(const CfgFileRequest& request) {
  if (FileHook()) return FileHook()(request);
  QFileDialog dialog(request.parent);
  dialog.setNameFilter(QString::fromStdString(request.filter));
  // Qt appends this to a name typed without an extension: "list" with suffix "bda" becomes
  // "list.bda".
  dialog.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving must accept a name that does not exist yet; opening must not.
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front().toStdString();
}

void SetCfgFileHook(std::function<std::string(const CfgFileRequest&)> hook) {
  FileHook() = std::move(hook);
}

void CfgBeep() {
  // The return keeps the real beep from sounding after the hook.
  if (BeepHook()) return BeepHook()();
  QApplication::beep();
}

void SetCfgBeepHook(std::function<void()> hook) { BeepHook() = std::move(hook); }
