#include "resources/pictures/Pictures.h"

#include <QFile>

QString PicturePath(unsigned id) {
  // The resources of a static library register only when asked to.
  static const bool registered = [] {
    Q_INIT_RESOURCE(pictures);
    return true;
  }();
  (void)registered;
  return QString(":/pictures/%1.svg").arg(id);
}

QIcon LoadPicture(unsigned id) {
  const QString path = PicturePath(id);
  // A QIcon of a missing file is not null: ask for the file first.
  return QFile::exists(path) ? QIcon(path) : QIcon();
}
