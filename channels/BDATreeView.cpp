#include "channels/BDATreeView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include "channels/ChannelDialogs.h"
#include "foundation/Trace.h"
#include "settings/BDASettings.h"

namespace {

// Rows of the settings' item height.
class TreeItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const int height = glbSettings ? int(glbSettings->m_wTreeItemHeight) : 0;
    if (height > 0) size.setHeight(std::max(height, option.fontMetrics.height()));
    return size;
  }
};

}  // namespace

CBDATreeView::CBDATreeView(QWidget* parent) : QTreeView(parent) {
  setModel(&Visible());
  setSelectionModel(&Selection());
  setHeaderHidden(true);
  setUniformRowHeights(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setItemDelegate(new TreeItemDelegate(this));
  m_onExpandChanged = [this](const QModelIndex& index, bool expanded) { setExpanded(index, expanded); };
  connect(this, &QTreeView::expanded, [](const QModelIndex& index) {
    if (CTreeItem* item = GetTreeItem(index)) item->SetExpandState(2);
  });
  connect(this, &QTreeView::collapsed, [](const QModelIndex& index) {
    if (CTreeItem* item = GetTreeItem(index)) item->SetExpandState(1);
  });
  connect(this, &QTreeView::clicked, [this](const QModelIndex& index) { OnClicked(index); });
  if (glbSettings) glbSettings->m_pTreeView = this;
}

CBDATreeView::~CBDATreeView() {
  if (glbSettings && glbSettings->m_pTreeView.load() == this) glbSettings->m_pTreeView = nullptr;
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
  if (IMainFrame* frame = glbSettings ? glbSettings->GetMainWnd() : nullptr)
    frame->ExecCommand(CMD_SETCURRITEM);
}

void CBDATreeView::mousePressEvent(QMouseEvent* event) {
  if (!indexAt(event->position().toPoint()).isValid()) TraceMsg("Info: No TreeItem clicked");
  QTreeView::mousePressEvent(event);
}

void CBDATreeView::keyPressEvent(QKeyEvent* event) {
  if (!GetCurrSelItem().isValid() || event->key() == Qt::Key_Insert) {
    QTreeView::keyPressEvent(event);
    return;
  }
  const bool arrow = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
  if (arrow && ShowItemInParameterDlg(GetCurrSelTreeItem())) {
    // While the parameter dialog is open the arrows only move the selection, whose service the
    // dialog then shows; they tune nothing.
    QTreeView::keyPressEvent(event);
    ShowItemInParameterDlg(GetCurrSelTreeItem());
    return;
  }
  if (event->key() == Qt::Key_Delete) DeleteSelected();
  // The main window handles the key (channel steps, commands).
  event->ignore();
}
