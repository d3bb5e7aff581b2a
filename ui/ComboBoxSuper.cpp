/*
 * Stores extra data for each entry of a combo box under item roles of its own and paints the
 * entries from it. DrawEntry does the painting for both places: the delegate calls it for the rows
 * of the popup, and paintEvent for the current entry in the closed box. The column widths are
 * shared by all entries and also set the minimum width of the popup, so each change to them goes
 * through FitPopup.
 */
#include "ui/ComboBoxSuper.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include "foundation/ui/ColorRef.h"

namespace {

constexpr int kNewColumnWidth = 50;
const QColor kColumnLine(192, 192, 192);

// What an entry carries besides its text, in roles of its own.
enum EntryRole : int {
  ROLE_COLOR = Qt::UserRole + 100,
  ROLE_IMAGE,
  ROLE_BOLD,
  ROLE_TEXTS,
  ROLE_POINTER,
};

class EntryDelegate : public QStyledItemDelegate {
 public:
  // The combo is also the parent, which deletes the delegate; setItemDelegate takes no ownership.
  explicit EntryDelegate(CComboBoxSuper* combo) : QStyledItemDelegate(combo), m_combo(combo) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    m_combo->DrawEntry(*painter, option.rect, index.row(),
                       option.state.testFlag(QStyle::State_Selected));
  }

 private:
  CComboBoxSuper* m_combo;
};

}  // namespace

CComboBoxSuper::CComboBoxSuper(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new EntryDelegate(this));
  FitPopup();
}

void CComboBoxSuper::SetColumnCount(int count) {
  // At least one column always remains, and columns that stay keep their widths. From {50, 50}, a
  // count of 3 gives {50, 50, 50} and a count of 0 gives {50}.
  m_columnWidths.resize(size_t(std::max(count, 1)), kNewColumnWidth);
  FitPopup();
  update();
}

void CComboBoxSuper::SetColumnWidth(int index, int width) {
  if (index < 0 || size_t(index) >= m_columnWidths.size()) return;
  m_columnWidths[size_t(index)] = width;
  FitPopup();
  update();
}

int CComboBoxSuper::GetColumnWidth(int index) const {
  return index >= 0 && size_t(index) < m_columnWidths.size() ? m_columnWidths[size_t(index)] : 0;
}

void CComboBoxSuper::FitPopup() {
  int total = 0;
  for (int w : m_columnWidths) total += w;
  // Two columns of 50 ask for at least 100 pixels; a single column sets no minimum of its own.
  view()->setMinimumWidth(m_columnWidths.size() > 1 ? total : 0);
}

void CComboBoxSuper::SetImageList(std::vector<QIcon> images) {
  m_images = std::move(images);
  update();
}

void CComboBoxSuper::EnableImages(BOOL on) {
  m_bImages = on != FALSE;
  update();
}

BOOL CComboBoxSuper::SetItemColor(int entry, DWORD colorRef) {
  if (entry < 0 || entry >= count()) return FALSE;
  setItemData(entry, QVariant::fromValue<uint>(colorRef), ROLE_COLOR);
  return TRUE;
}

BOOL CComboBoxSuper::SetItemImage(int entry, int image) {
  if (entry < 0 || entry >= count()) return FALSE;
  setItemData(entry, image, ROLE_IMAGE);
  return TRUE;
}

BOOL CComboBoxSuper::SetItemBold(int entry, BOOL bold) {
  if (entry < 0 || entry >= count()) return FALSE;
  setItemData(entry, bold != FALSE, ROLE_BOLD);
  return TRUE;
}

BOOL CComboBoxSuper::SetItemText(int entry, int column, const std::string& text) {
  if (entry < 0 || entry >= count() || column < 1) return FALSE;
  // Column 1 is stored at index 0, because column 0 is the entry's own text. Setting column 3 on
  // an entry without texts first appends three empty ones and then fills index 2.
  QStringList texts = itemData(entry, ROLE_TEXTS).toStringList();
  while (texts.size() < column) texts.append(QString());
  texts[column - 1] = QString::fromStdString(text);
  setItemData(entry, texts, ROLE_TEXTS);
  return TRUE;
}

BOOL CComboBoxSuper::SetItemPtr(int entry, void* pointer) {
  if (entry < 0 || entry >= count()) return FALSE;
  // Only the address is kept, as a number; the combo box never deletes what it points to.
  setItemData(entry, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(pointer)),
              ROLE_POINTER);
  return TRUE;
}

void* CComboBoxSuper::GetItemPtr(int entry) const {
  if (entry < 0 || entry >= count()) return nullptr;
  // An entry without this role yields 0 and therefore null.
  return reinterpret_cast<void*>(itemData(entry, ROLE_POINTER).value<quintptr>());
}

void CComboBoxSuper::DrawEntry(QPainter& painter, const QRect& rect, int entry,
                               bool selected) const {
  // Also covers a box with no current entry, where paintEvent passes -1.
  if (entry < 0 || entry >= count()) return;
  const QPalette& colours = palette();
  const DWORD colorRef = itemData(entry, ROLE_COLOR).value<uint>();
  painter.save();
  painter.fillRect(rect, colours.color(selected ? QPalette::Highlight : QPalette::Base));
  QColor text = ColorFromRef(colorRef);
  // 0 stands for both black and no colour set, so a selected entry with either gets the highlight
  // text colour.
  if (selected && colorRef == 0) text = colours.color(QPalette::HighlightedText);
  QRect area = rect;
  const QVariant image = itemData(entry, ROLE_IMAGE);
  // Without the check for validity, an entry with no picture would convert to 0 and show the first
  // one.
  const int imageIndex = image.isValid() ? image.toInt() : -1;
  if (m_bImages && !m_images.empty() && imageIndex >= 0 && size_t(imageIndex) < m_images.size()) {
    // The picture takes a square as high as the row, and the texts start to the right of it.
    const int side = rect.height();
    m_images[size_t(imageIndex)].paint(&painter, QRect(rect.topLeft(), QSize(side, side)));
    area.setLeft(rect.left() + side);
  }
  QFont font = painter.font();
  if (itemData(entry, ROLE_BOLD).toBool()) font.setWeight(QFont::Bold);
  painter.setFont(font);
  painter.setPen(text);
  const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
  if (m_columnWidths.size() == 1) {
    painter.drawText(area.adjusted(1, 0, -1, 0), flags, itemText(entry));
    painter.restore();
    return;
  }
  const QStringList texts = itemData(entry, ROLE_TEXTS).toStringList();
  int left = area.left();
  for (size_t column = 0; column < m_columnWidths.size(); ++column) {
    const bool last = column + 1 == m_columnWidths.size();
    // The last column takes all the remaining space, whatever its width says. With widths {50, 50}
    // in an area from 0 to 199, column 0 ends at 49 with its line there, and column 1 runs from 50
    // to 199.
    const int right = last ? area.right() : left + m_columnWidths[column] - 1;
    const QString cell = column == 0 ? itemText(entry)
                         : int(column) <= texts.size() ? texts[int(column) - 1]
                                                       : QString();
    // Set again for each column, since the separator line changes the pen.
    painter.setPen(text);
    painter.drawText(QRect(QPoint(left + 1, area.top()), QPoint(right - 1, area.bottom())), flags,
                     cell);
    if (!last) {
      painter.setPen(kColumnLine);
      painter.drawLine(right, area.top(), right, area.bottom());
    }
    left = right + 1;
  }
  painter.restore();
}

void CComboBoxSuper::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // The style gets the option without text and icon, because DrawEntry paints the current entry
  // into the edit field afterwards.
  option.currentText.clear();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // The focus takes the place of the selection here, so a focused box shows its entry highlighted.
  DrawEntry(painter, field, currentIndex(), hasFocus());
}
