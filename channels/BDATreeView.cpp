#include "channels/BDATreeView.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QToolTip>

#include "channels/ChannelDialogs.h"
#include "channels/MediaLibrary.h"
#include "foundation/Trace.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"

namespace {

// A file's label too long for its row keeps its end: recordings of one programme differ only
// there ("title - date time"), so the title is cut first and then the start of the date.
QString FitFileLabel(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  const qsizetype dash = text.lastIndexOf(" - ");
  if (dash > 0) {
    const QString tail = text.mid(dash);
    const QString head =
        metrics.elidedText(text.left(dash), Qt::ElideRight, width - metrics.horizontalAdvance(tail));
    if (head.size() > 1) return head + tail;
  }
  return metrics.elidedText(text, Qt::ElideLeft, width);
}

// Rows of the settings' item height. An edited label is handed to the view, which decides
// what becomes of it.
class TreeItemDelegate : public QStyledItemDelegate {
 public:
  using EndEdit = std::function<void(const QModelIndex&, const QString&)>;
  TreeItemDelegate(QObject* parent, EndEdit endEdit)
      : QStyledItemDelegate(parent), m_endEdit(std::move(endEdit)) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const int height = glbSettings ? int(glbSettings->m_wTreeItemHeight) : 0;
    if (height > 0) size.setHeight(std::max(height, option.fontMetrics.height()));
    return size;
  }
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    if (auto* line = qobject_cast<QLineEdit*>(editor)) m_endEdit(index, line->text());
  }
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const CTreeItem* item = CChannelTree::GetTreeItem(index);
    // Only a row being drawn has its width.
    if (!item || item->GetImage() != BMP_PLAY_FILE || !option->widget || option->rect.width() <= 0)
      return;
    const QStyle* style = option->widget->style();
    const int width = style->subElementRect(QStyle::SE_ItemViewItemText, option, option->widget).width() -
                      TextMargins(option->widget);
    option->text = FitFileLabel(option->text, option->fontMetrics, width);
  }
  // A label cut to the pane's width shows whole in a tip when the pointer rests on it.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip || !index.isValid())
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem item = option;
    QStyledItemDelegate::initStyleOption(&item, index);
    const QRect label = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &item, view);
    if (item.fontMetrics.horizontalAdvance(item.text) > label.width() - TextMargins(view)) {
      QToolTip::showText(event->globalPos(), item.text, view->viewport(), label);
    } else {
      QToolTip::hideText();
    }
    return true;
  }

 private:
  // The style's own margins beside a label, as it leaves them when it draws one.
  static int TextMargins(const QWidget* widget) {
    return 2 * (widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1);
  }
  EndEdit m_endEdit;
};

}  // namespace

CBDATreeView::CBDATreeView(CProgramServices& services, QWidget* parent)
    : QTreeView(parent), CChannelTree(services) {
  setModel(&Visible());
  setSelectionModel(&Selection());
  setHeaderHidden(true);
  setUniformRowHeights(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* delegate = new TreeItemDelegate(
      this, [this](const QModelIndex& index, const QString& text) { OnEndLabelEdit(index, text); });
  setItemDelegate(delegate);
  // A cancelled edit ends the editing too.
  connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this](QWidget*) {
    if (QStandardItem* node = Visible().itemFromIndex(m_editing)) node->setEditable(false);
    m_editing = QPersistentModelIndex();
  });
  m_onExpandChanged = [this](const QModelIndex& index, bool expanded) {
    m_bSilentExpand = true;
    setExpanded(index, expanded);
    m_bSilentExpand = false;
  };
  m_onRefreshPlayFolder = [this](CTreeItem& item) { CMediaLibrary(this).RefreshPlayFolder(item.Name()); };
  connect(this, &QTreeView::expanded, [this](const QModelIndex& index) {
    if (CTreeItem* item = GetTreeItem(index)) item->SetExpandState(2);
    OnItemExpanded(index);
  });
  connect(this, &QTreeView::collapsed, [](const QModelIndex& index) {
    if (CTreeItem* item = GetTreeItem(index)) item->SetExpandState(1);
  });
  connect(this, &QTreeView::clicked, [this](const QModelIndex& index) { OnClicked(index); });
  m_services.m_pTreeView = this;
}

CBDATreeView::~CBDATreeView() {
  // The settings, and the services with them, may have gone first.
  if (glbSettings && m_services.m_pTreeView.load() == this) m_services.m_pTreeView = nullptr;
  m_onExpandChanged = nullptr;
  // The view lets go of the model before the tree's members go.
  setModel(nullptr);
}

BOOL CBDATreeView::InitTreeCtrl() {
  if (!CChannelTree::InitTreeCtrl()) return FALSE;
  ApplyLook();
  return TRUE;
}

void CBDATreeView::ApplyLook() {
  for (int image = 0; image < BMP_COUNT; ++image) {
    if (TreePicture(image).isNull()) TraceErr("Tree Bitmap not found!");
  }
  if (!glbSettings) return;
  setIconSize(QSize(16, 16));
  QFont font("Arial");
  font.setPointSizeF(std::max(1.0, glbSettings->m_wTreeFontSize / 10.0));
  setFont(font);
  const QColor background = TreeColor(glbSettings->ColorTreeBackGrd);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, background);
  colours.setColor(QPalette::Window, background);
  colours.setColor(QPalette::Text, TreeColor(glbSettings->ColorTreeText));
  // The branch marks.
  colours.setColor(QPalette::WindowText, TreeColor(glbSettings->ColorTreeLine));
  colours.setColor(QPalette::ButtonText, TreeColor(glbSettings->ColorTreeLine));
  // The selected node is told by its text colour alone, on the tree's background.
  colours.setColor(QPalette::Highlight, background);
  colours.setColor(QPalette::HighlightedText, TreeColor(glbSettings->ColorTreeSelected));
  setPalette(colours);
  setAutoFillBackground(true);
}

void CBDATreeView::OnClicked(const QModelIndex& index) {
  if (!index.isValid()) return;
  Select(index);
  // The click hands its item to the tuning, which needs not read the selection back.
  if (IMainFrame* frame = glbSettings ? m_services.GetMainWnd() : nullptr)
    frame->ExecCmdSetTreeItem(TRUE, GetTreeItem(index));
}

void CBDATreeView::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) TraceMsg("Info: No TreeItem clicked");
  if (event->button() == Qt::LeftButton) {
    m_pressPos = event->position().toPoint();
    m_pressed = index;
    m_bDragRefused = false;
  }
  QTreeView::mousePressEvent(event);
}

void CBDATreeView::keyPressEvent(QKeyEvent* event) {
  if (!GetCurrSelItem().isValid() || event->key() == Qt::Key_Insert) {
    QTreeView::keyPressEvent(event);
    return;
  }
  const bool arrow = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
  if (arrow && ShowItemInParameterDlg(m_services, GetCurrSelTreeItem())) {
    // While the parameter dialog is open the arrows only move the selection, whose service the
    // dialog then shows; they tune nothing.
    QTreeView::keyPressEvent(event);
    ShowItemInParameterDlg(m_services, GetCurrSelTreeItem());
    return;
  }
  if (event->key() == Qt::Key_Delete) DeleteSelected();
  // The main window handles the key (channel steps, commands).
  event->ignore();
}
