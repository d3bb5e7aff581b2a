// Everything by which the settings pages, the engine and the dialogs ask the user: message
// boxes, file choosers and modal dialogs all go through these functions, so tests answer them
// through a hook instead of a real modal loop.
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "platform/core/Types.h"

// Results, as the system numbers them.
enum : int { CFG_IDOK = 1, CFG_IDCANCEL = 2, CFG_IDYES = 6, CFG_IDNO = 7 };

enum class CfgButtons { Ok, OkCancel, YesNo };
enum class CfgIcon { None, Information, Warning, Question, Error };

struct CfgMessage {
  QWidget* parent;
  std::string text;
  std::string caption;
  CfgButtons buttons;
  CfgIcon icon;
  bool noIsDefault = false;  // Yes/No questions whose safe answer is No
};

// Shows the message modally; CFG_IDOK, CFG_IDCANCEL, CFG_IDYES or CFG_IDNO.
int CfgMessageBox(const CfgMessage& message);
// A hook answers every message box instead of the user (empty: real boxes again).
void SetCfgMessageBoxHook(std::function<int(const CfgMessage&)> hook);

// Runs the dialog modally: QDialog::Accepted or Rejected. A hook gets the dialog instead, may
// work its controls, and answers for the user.
int CfgRunDialog(QDialog* dialog);
void SetCfgDialogHook(std::function<int(QDialog*)> hook);

struct CfgFileRequest {
  QWidget* parent;
  bool save;                // save dialog with an overwrite prompt, else open
  std::string filter;       // Qt filter, "BDA list (*.bda)"
  std::string defaultSuffix;
};
// The chosen file's path; empty when nothing was chosen.
std::string CfgChooseFile(const CfgFileRequest& request);
void SetCfgFileHook(std::function<std::string(const CfgFileRequest&)> hook);

// A short beep for a refused action, or the hook that is set (empty: the real beep again).
void CfgBeep();
void SetCfgBeepHook(std::function<void()> hook);
