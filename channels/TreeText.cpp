/*
 * Converts UTF-8 texts and orders them with one shared collator, so comparisons and sort keys
 * agree.
 */
#include "channels/TreeText.h"

#include <QCollator>
#include <QLocale>

namespace {

const QCollator& TreeCollator() {
  // Built on the first call from the default locale of that moment; changing the default later
  // does not alter the order.
  static const QCollator collator = [] {
    QCollator c{QLocale()};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  return collator;
}

}  // namespace

QString TreeString(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

int CompareTreeText(std::string_view a, std::string_view b) {
  return CompareTreeText(TreeString(a), TreeString(b));
}

int CompareTreeText(const QString& a, const QString& b) { return TreeCollator().compare(a, b); }

QCollatorSortKey TreeSortKey(std::string_view text) { return TreeSortKey(TreeString(text)); }

QCollatorSortKey TreeSortKey(const QString& text) { return TreeCollator().sortKey(text); }
