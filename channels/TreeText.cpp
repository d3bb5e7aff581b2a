#include "channels/TreeText.h"

#include <QCollator>
#include <QLocale>
#include <QString>

namespace {

const QCollator& TreeCollator() {
  static const QCollator collator = [] {
    QCollator c{QLocale()};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  return collator;
}

}  // namespace

int CompareTreeText(std::string_view a, std::string_view b) {
  return TreeCollator().compare(QString::fromUtf8(a.data(), qsizetype(a.size())),
                                QString::fromUtf8(b.data(), qsizetype(b.size())));
}

QCollatorSortKey TreeSortKey(std::string_view text) {
  return TreeCollator().sortKey(QString::fromUtf8(text.data(), qsizetype(text.size())));
}
