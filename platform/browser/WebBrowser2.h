// The web-browser control through which the CAM, guide and teletext dialogs drive their HTML
// pages. The browser facility implements it on Qt WebEngine; dialogs hold it by this interface.
//
// Threads: GUI thread only. Page commands come back as navigations to the dialogs' pseudo
// addresses, which the implementation reports to its owner and cancels.
#pragma once

#include <string>

#include "platform/core/Types.h"

class CWebBrowser2 {
 public:
  // The ready state of the current page; the dialogs wait for kReadyStateComplete.
  static constexpr int kReadyStateUninitialized = 0;
  static constexpr int kReadyStateLoading = 1;
  static constexpr int kReadyStateLoaded = 2;
  static constexpr int kReadyStateInteractive = 3;
  static constexpr int kReadyStateComplete = 4;

  virtual ~CWebBrowser2() = default;

  // Runs the script in the current page; the language is "JScript" when null. FALSE when there
  // is no page (nothing loaded yet) or the script cannot be run.
  virtual BOOL ExecScript(const char* script, const char* language) = 0;
  // Loads the address. Post data and headers may be empty; flags and target as the page's
  // owner chooses (0 and empty: this control).
  virtual void Navigate(const std::string& url, DWORD flags, const std::string& target,
                        const std::string& postData, const std::string& headers) = 0;
  virtual int GetReadyState() = 0;
};
