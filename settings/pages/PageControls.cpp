/*
 * Gathers independent helpers for combo boxes, tooltips, picture buttons and folder listings. They
 * share no state; each works on its arguments alone, apart from the tooltip colour, which is
 * fetched from the settings.
 */
#include "settings/pages/PageControls.h"

#include <QComboBox>
#include <QIcon>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/IniFile.h"
#include "resources/pictures/Pictures.h"
#include "settings/ToolTipColor.h"

int FindPrefixAfterFirst(const QComboBox* combo, const QString& prefix) {
  const int count = combo->count();
  if (prefix.isEmpty() || count == 0) return -1;
  for (int step = 1; step <= count; ++step) {
    // The modulo brings item 0 round to the last step: with three items the order is 1, 2, 0.
    const int index = step % count;
    if (combo->itemText(index).startsWith(prefix, Qt::CaseInsensitive)) return index;
  }
  return -1;
}

int InsertSorted(QComboBox* combo, const QString& text, const QVariant& data) {
  int index = 0;
  for (; index < combo->count(); ++index) {
    const QString other = combo->itemText(index);
    int order = QString::compare(text, other, Qt::CaseInsensitive);
    // Texts that differ only in case get a fixed order from the exact comparison. An identical
    // text gives 0 and doesn't stop the loop, so a duplicate goes behind the one already there.
    if (order == 0) order = QString::compare(text, other, Qt::CaseSensitive);
    if (order < 0) break;
  }
  combo->insertItem(index, text, data);
  return index;
}

int FindExact(const QComboBox* combo, const QString& text) {
  return combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void SetToolTipColor(QWidget* widget) { SetToolTipColor(widget, ToolTipColorRef()); }

QToolButton* MakePictureButton(QWidget* parent, const QIcon& picture, const QSize& size) {
  auto* button = new QToolButton(parent);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setAutoRaise(true);
  button->setIconSize(size);
  button->setIcon(picture);
  return button;
}

QIcon PicturePair(unsigned idle, unsigned hovered) {
  QIcon pair = LoadPicture(idle);
  // A flat tool button draws the active mode while it is hovered or pressed.
  pair.addFile(PicturePath(hovered), QSize(), QIcon::Active);
  return pair;
}

std::vector<std::string> FilesWithExtension(const std::string& folder,
                                            const std::string& extension) {
  std::vector<std::string> names;
  const std::string suffix = "." + extension;
  std::error_code ec;
  // Both the opening and each step report through ec instead of throwing; an error ends the walk
  // and the names found so far are returned.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code typeError;
    // A name that is nothing but the suffix, such as ".ini", is left out. The type check has its
    // own error code, so one unreadable entry is skipped without ending the walk.
    if (name.size() <= suffix.size() || !it->is_regular_file(typeError)) continue;
    if (CIniFile::SameName(std::string_view(name).substr(name.size() - suffix.size()), suffix))
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}
