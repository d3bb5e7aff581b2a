// Build step: draws an SVG picture at a given size and writes it as an icon file.
//   lumivox_make_icon <picture.svg> <out.ico> <width> <height>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <picture.svg> <out.ico> <width> <height>\n", argv[0]);
    return 2;
  }
  // No display is needed to draw into an image.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QSize size(std::atoi(argv[3]), std::atoi(argv[4]));
  QImageReader reader(QString::fromLocal8Bit(argv[1]));
  reader.setScaledSize(size);
  const QImage picture = reader.read().convertToFormat(QImage::Format_ARGB32);
  if (picture.isNull()) {
    std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(reader.errorString()));
    return 1;
  }
  QImageWriter writer(QString::fromLocal8Bit(argv[2]), "ico");
  if (!writer.write(picture)) {
    std::fprintf(stderr, "%s: %s\n", argv[2], qPrintable(writer.errorString()));
    return 1;
  }
  return 0;
}
