// The application as the app benchmarks start it: on the virtual receivers, in the benchmark's
// own platform root, with the language files of the build's program folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <QtGlobal>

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
// The key of the frame a video window painted last (QImage::cacheKey, new for every frame); 0
// before the first.
qint64 PictureKey();
// Waits with the events running until a video window paints a frame other than `shown`; false
// after the time.
bool WaitForNewPicture(qint64 shown, int timeoutMs);
// The process set-up of the app benchmarks around `body` (its own platform root and home, the
// offscreen platform, the default receivers, the settings); returns the body's result. With
// "--root=DIR" among the arguments the root is DIR and is kept at the end.
int AppBenchMain(int argc, char** argv, const std::function<int()>& body);

}  // namespace appbench
