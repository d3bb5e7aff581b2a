// A drop-down list that draws its entries itself, in one or more columns: each entry may carry
// a text colour, a picture, a bold flag, the texts of columns 1 and later (column 0 is the
// entry's own text) and a pointer of the caller's. The entry keeps these until it is removed.
//
// GUI thread only.
#pragma once

#include <QComboBox>
#include <QIcon>
#include <string>
#include <vector>

#include "platform/core/Types.h"

class CComboBoxSuper : public QComboBox {
 public:
  explicit CComboBoxSuper(QWidget* parent = nullptr);

  // Columns (two of width 50 at first); new columns get width 50. A width for a column that
  // does not exist is ignored.
  void SetColumnCount(int count);
  int GetColumnCount() const { return int(m_columnWidths.size()); }
  void SetColumnWidth(int index, int width);
  int GetColumnWidth(int index) const;

  // The pictures that entries name by index, and whether they are drawn (on at first).
  void SetImageList(std::vector<QIcon> images);
  void EnableImages(BOOL on);

  // Per entry; FALSE (nothing stored) for an entry outside the list. The colour is 0x00BBGGRR
  // (0, black, at first); a selected entry keeps the highlight text colour unless its colour is
  // not 0.
  BOOL SetItemColor(int entry, DWORD colorRef);
  BOOL SetItemImage(int entry, int image);
  BOOL SetItemBold(int entry, BOOL bold);
  // The text of column 1 or later.
  BOOL SetItemText(int entry, int column, const std::string& text);
  BOOL SetItemPtr(int entry, void* pointer);
  // Null for an entry outside the list or one without a pointer.
  void* GetItemPtr(int entry) const;

  // Draws the entry as the list shows it; nothing for an entry outside the list.
  void DrawEntry(QPainter& painter, const QRect& rect, int entry, bool selected) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void FitPopup();

  std::vector<int> m_columnWidths{50, 50};
  std::vector<QIcon> m_images;
  bool m_bImages = true;
};
