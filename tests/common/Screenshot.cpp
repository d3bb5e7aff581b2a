#include "tests/common/Screenshot.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <filesystem>

namespace testing_support {
namespace {

// Pixels that differ from the most common colour; a window with any text or frame has many.
int64_t PixelsOffTheMainColour(const QImage& image) {
  QHash<QRgb, int64_t> counts;
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) ++counts[line[x]];
  }
  int64_t most = 0;
  for (int64_t n : counts) most = std::max(most, n);
  return int64_t(image.width()) * image.height() - most;
}

}  // namespace

std::string ScreenshotFolder() { return LUMIVOX_SCREENSHOT_DIR; }

namespace {

std::string CheckAndSave(const QImage& picture, const std::string& name, QSize least) {
  std::error_code ignored;
  std::filesystem::create_directories(ScreenshotFolder(), ignored);
  const std::string path = ScreenshotFolder() + "/" + name + ".png";
  QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  EXPECT_GE(image.width(), least.width()) << name;
  EXPECT_GE(image.height(), least.height()) << name;
  // At least a few hundred pixels (text, frames, controls) stand out from the background.
  EXPECT_GE(PixelsOffTheMainColour(image), 200) << name << " is blank";
  EXPECT_TRUE(image.save(QString::fromStdString(path))) << path;
  return path;
}

}  // namespace

std::string SaveScreenshot(QWidget& widget, const std::string& name, QSize least) {
  return CheckAndSave(widget.grab().toImage(), name, least);
}

std::string SavePicture(const QImage& picture, QSize expected, const std::string& name,
                        QSize least) {
  EXPECT_EQ(picture.size(), expected) << name;
  return CheckAndSave(picture, name, least);
}

}  // namespace testing_support
