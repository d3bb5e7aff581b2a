#include "resources/pictures/Pictures.h"

#include <QFile>

// The resources of a static library register only when asked to. Outside any namespace: the
// registration function it declares lives in the global one.
static void RegisterPictures() {
  static const bool registered = [] {
    Q_INIT_RESOURCE(pictures);
    return true;
  }();
  (void)registered;
}

QString PicturePath(unsigned id) {
  RegisterPictures();
  return QString(":/pictures/%1.svg").arg(id);
}

QString ClipPath(unsigned id) {
  RegisterPictures();
  return QString(":/pictures/%1.gif").arg(id);
}

QIcon LoadPicture(unsigned id) {
  const QString path = PicturePath(id);
  // A QIcon of a missing file is not null: ask for the file first.
  return QFile::exists(path) ? QIcon(path) : QIcon();
}
