/*
 * Sends each question and beep to the installed handler if there is one, otherwise to Qt.
 */
#include "settings/pages/PageAlert.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// A local static is built on first use, so a handler can be set even during static initialisation.
PageQuestionHandler& QuestionHandler() {
  static PageQuestionHandler handler;
  return handler;
}

PageBeepHandler& BeepHandler() {
  static PageBeepHandler handler;
  return handler;
}

}  // namespace

bool PageAskYesNo(QWidget* parent, const std::string& text, const std::string& title) {
  if (QuestionHandler()) return QuestionHandler()(parent, text, title);
  QMessageBox box(QMessageBox::Warning, QString::fromStdString(title),
                  QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::No);
  // Only the Yes button counts as consent; every other result is false.
  return box.exec() == QMessageBox::Yes;
}

void PageBeep() {
  if (BeepHandler()) {
    BeepHandler()();
    return;
  }
  QApplication::beep();
}

void SetPageQuestionHandler(PageQuestionHandler handler) { QuestionHandler() = std::move(handler); }

void SetPageBeepHandler(PageBeepHandler handler) { BeepHandler() = std::move(handler); }
