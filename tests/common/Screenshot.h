// Pictures of the windows the tests make, for the developer to look at.
#pragma once

#include <QSize>
#include <string>

class QImage;
class QWidget;

namespace testing_support {

// The folder the pictures go to: screenshots/ in the build tree.
std::string ScreenshotFolder();

// Grabs the widget as it is now and saves it as <name>.png in ScreenshotFolder(). Adds a test
// failure when the picture cannot be written, is smaller than `least`, or is blank (all but a
// handful of its pixels one colour). Returns the file's path.
std::string SaveScreenshot(QWidget& widget, const std::string& name, QSize least = {120, 60});

// The same checks for a picture already taken (a widget's grab, a sheet of several pictures),
// which must also have the size `expected`.
std::string SavePicture(const QImage& picture, QSize expected, const std::string& name,
                        QSize least = {8, 8});

}  // namespace testing_support
