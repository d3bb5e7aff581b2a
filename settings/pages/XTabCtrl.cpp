/*
 * Puts a self-painting tab bar into a QTabWidget and keeps each tab's caption in a list beside it.
 * AddTab extends both together, so a tab's index is also its caption's index, and
 * GetFocusTabCaption depends on that.
 */
#include "settings/pages/XTabCtrl.h"

#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>

namespace {

// The tabs drawn by the program: the style draws each tab's shape, the program its face.
class XTabBar : public QTabBar {
 public:
  using QTabBar::QTabBar;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    const QPalette& colours = palette();
    for (int index = 0; index < count(); ++index) {
      QStyleOptionTab option;
      initStyleOption(&option, index);
      // The style's shape comes first because the fill below covers its inside; the face is inset
      // by 2 pixels left, top and right, which leaves the shape's edge visible.
      painter.drawControl(QStyle::CE_TabBarTabShape, option);
      const QRect face = tabRect(index).adjusted(2, 2, -2, 0);
      painter.fillRect(face, colours.color(QPalette::Button));
      // The system's edge height shifts the contents down a little.
      QRect area = face.adjusted(0, 2, 0, 0);
      const QIcon picture = tabIcon(index);
      if (!picture.isNull()) {
        const int gap = fontMetrics().horizontalAdvance(' ');
        const QSize size = iconSize();
        picture.paint(&painter, QRect(QPoint(area.left() + gap, area.center().y() - size.height() / 2), size));
        // The text is centred in what remains to the right of the picture, not across the whole
        // tab.
        area.setLeft(area.left() + gap + size.width());
      }
      painter.setPen(colours.color(QPalette::ButtonText));
      painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, tabText(index));
    }
  }
};

}  // namespace

// Qt wants the tab bar replaced before the first tab is added, so this belongs in the constructor.
CXTabCtrl::CXTabCtrl(QWidget* parent) : QTabWidget(parent) { setTabBar(new XTabBar(this)); }

void CXTabCtrl::SetPagePosition(int x, int y) {
  // One margin serves all four sides, the smaller of the two and never negative: (4, 20) gives 4.
  const int margin = std::max(0, std::min(x, y));
  setContentsMargins(margin, margin, margin, margin);
}

void CXTabCtrl::AddTab(QWidget* page, const std::string& caption, const QIcon& picture) {
  if (!page) return;
  addTab(page, picture, QString::fromStdString(caption));
  // Tabs added, moved or removed by the base class's own methods would leave this list out of
  // step.
  m_arrCaptions.push_back(caption);
  m_arrEnabled.push_back(TRUE);
}

int CXTabCtrl::SelectTab(QWidget* page) {
  if (!page || count() == 0 || currentIndex() < 0) return 0;
  const int index = indexOf(page);
  if (index < 0) return 0;
  setCurrentIndex(index);
  return 1;
}

void CXTabCtrl::GetFocusTabCaption(std::string& caption) const {
  // Cleared first, so the caller gets an empty text when no tab is current.
  caption.clear();
  const int index = currentIndex();
  if (index >= 0 && size_t(index) < m_arrCaptions.size()) caption = m_arrCaptions[size_t(index)];
}
