// The application as the app benchmarks start it: on the virtual receivers, in the benchmark's
// own platform root, with the language files of the build's program folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "app/TelvanaApp.h"

namespace appbench {

class BenchApp : public CTelvanaApp {
 public:
  using CTelvanaApp::CTelvanaApp;
  int InitLanguage() override;
};

// The benchmark's folder (the platform root; "home" below it is the user's).
std::filesystem::path& Folder();
// A first start from the program folder: fresh settings, an empty home, no receivers known.
void PrepareFirstStart(const std::string& program);
// Waits with the events running until the first picture is painted in a video window; false
// after the time.
bool WaitForPicture(int timeoutMs);
// The process set-up of the app benchmarks around `body` (its own platform root and home, the
// offscreen platform, the default receivers, the settings); returns the body's result.
int AppBenchMain(int argc, char** argv, const std::function<int()>& body);

}  // namespace appbench
