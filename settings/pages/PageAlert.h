// The questions and beeps of the settings pages go through here, so that tests can answer them
// instead of a user (a modal message box would block a test).
//
// GUI thread only.
#pragma once

#include <functional>
#include <string>

class QWidget;

// Answers a Yes/No question: true for Yes.
using PageQuestionHandler =
    std::function<bool(QWidget* parent, const std::string& text, const std::string& title)>;
using PageBeepHandler = std::function<void()>;

// Asks with a modal message box (exclamation icon, Yes and No, No the default), or the handler
// that is set. Texts are UTF-8.
bool PageAskYesNo(QWidget* parent, const std::string& text, const std::string& title);
// The system's warning sound, or the handler that is set.
void PageBeep();

// Replace the message box and the sound (an empty handler restores them).
void SetPageQuestionHandler(PageQuestionHandler handler);
void SetPageBeepHandler(PageBeepHandler handler);
