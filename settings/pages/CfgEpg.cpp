/*
 * Moves services between a channel list and an ordered favourite list, keeping the tree items'
 * favourite flags in step with the side their rows are on. OnInitDialog sets the flags from the
 * stored keys, then builds the favourites and the channel list, so it has to run before
 * ApplyFavorites. OnAdd and OnRemove change flags and rows at once, while the stored favourites
 * change only in ApplyFavorites. Rows carry plain item pointers, and the channel list is read
 * again from the tree after a filter click or a removal.
 */
#include "settings/pages/CfgEpg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/LangMaster.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"
#include "settings/pages/PageControls.h"

namespace {

// MakeRow stores the item pointer under this role as a quintptr and ItemOfRow reads it back, so
// both must use the same role and type. The row does not own the item.
constexpr int kItemRole = Qt::UserRole;
// Root numbers handed to GetHiddenRoot. RestoreFavoriteMarks and FillChannelList walk the same
// two, so a root added to one belongs in the other as well.
constexpr int kDigitalRoot = 1;
constexpr int kNetworkRoot = 5;

// The pictures of a filter: `shown` while its flag is 1, `hidden` while it is 0; each button
// shows the other one while hovered or pressed. The network and LNB filters stay hidden and
// have none.
struct FilterButton {
  UINT id;
  unsigned shown, hidden;
  bool visible;
};
// Indexed by the Filter enum: entry i goes with m_filters[i] and m_buttons[i], so the rows must
// stay in enum order.
const FilterButton kButtons[CCfgEpg::FILTER_COUNT] = {
    {IDC_CFG_EPG_TV, 304, 305, true},   {IDC_CFG_EPG_RADIO, 302, 303, true},
    {IDC_CFG_EPG_HEART, 370, 371, true}, {IDC_CFG_EPG_KEY, 300, 301, true},
    {1419, 0, 0, false},                {1457, 0, 0, false},
    {1458, 0, 0, false},                {3052, 0, 0, false},
    {3053, 0, 0, false}};
constexpr QSize kFilterIconSize(24, 24);

IBDATreeView* Tree(CProgramServices& services) { return services.m_pTreeView.load(); }

// With `sorted`, a row takes its place by caption wherever it is inserted. The favourites do
// without it, because their row order is what gets saved.
QTreeWidget* MakeList(QWidget* parent, bool sorted) {
  auto* list = new QTreeWidget(parent);
  list->setColumnCount(1);
  list->header()->hide();
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setSortingEnabled(sorted);
  if (sorted) list->sortByColumn(0, Qt::AscendingOrder);
  list->setColumnWidth(0, 125);
  return list;
}

QTreeWidgetItem* MakeRow(ITreeItem* item, const std::string& text) {
  auto* row = new QTreeWidgetItem({QString::fromStdString(text)});
  row->setData(0, kItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
  return row;
}

ITreeItem* ItemOfRow(const QTreeWidgetItem* row) {
  return row ? reinterpret_cast<ITreeItem*>(row->data(0, kItemRole).value<quintptr>()) : nullptr;
}

// The list's selected rows, top to bottom, and the row below the last of them (null when it is
// the last row or nothing is selected).
std::vector<QTreeWidgetItem*> SelectedRows(const QTreeWidget* list, QTreeWidgetItem*& below) {
  std::vector<QTreeWidgetItem*> rows;
  below = nullptr;
  for (int row = 0; row < list->topLevelItemCount(); ++row)
    if (list->topLevelItem(row)->isSelected()) {
      rows.push_back(list->topLevelItem(row));
      // Overwritten at each hit, so the last one counts: with rows 1 and 3 of five selected,
      // `below` ends as row 4. The final value is never a selected row, so it outlives the
      // deletion of the returned rows.
      below = list->topLevelItem(row + 1);
    }
  return rows;
}

}  // namespace

CCfgEpg::CCfgEpg(CProgramServices& services, QWidget* parent)
    : CCfgPage(IDD_CFG_EPG, parent), m_services(services) {
  // The values must follow the order of the Filter enum. The page works on this copy, so a filter
  // click leaves the settings as they are; without settings all filters start at 0.
  if (glbSettings)
    m_filters = {glbSettings->ShowTV,      glbSettings->ShowRadio, glbSettings->ShowHeart,
                 glbSettings->ShowKey,     glbSettings->ShowNetwork, glbSettings->ShowLNB1,
                 glbSettings->ShowLNB2,    glbSettings->ShowLNB3,  glbSettings->ShowLNB4};
  auto* frame = new QGroupBox(this);
  auto* channelGroup = new QGroupBox("Channel list:", frame);
  m_pChannels = MakeList(channelGroup, true);
  auto* filterGroup = new QGroupBox("Filter:", channelGroup);
  auto* filterLayout = new QHBoxLayout(filterGroup);
  for (int i = 0; i < FILTER_COUNT; ++i) {
    m_buttons[size_t(i)] = MakePictureButton(filterGroup, QIcon(), kFilterIconSize);
    m_buttons[size_t(i)]->setVisible(kButtons[i].visible);
    filterLayout->addWidget(m_buttons[size_t(i)]);
    m_controls.Add(kButtons[i].id, m_buttons[size_t(i)]);
    connect(m_buttons[size_t(i)], &QToolButton::clicked, this, [this, i] { OnFilter(i); });
  }
  filterLayout->addStretch();
  auto* channelLayout = new QVBoxLayout(channelGroup);
  channelLayout->addWidget(m_pChannels);
  channelLayout->addWidget(filterGroup);
  m_pAdd = new QPushButton("-->", frame);
  m_pRemove = new QPushButton("<--", frame);
  auto* arrows = new QVBoxLayout;
  arrows->addStretch();
  arrows->addWidget(m_pAdd);
  arrows->addWidget(m_pRemove);
  arrows->addStretch();
  auto* favoriteGroup = new QGroupBox("EPG favorite  list:", frame);
  m_pFavorites = MakeList(favoriteGroup, false);
  (new QVBoxLayout(favoriteGroup))->addWidget(m_pFavorites);
  auto* layout = new QHBoxLayout(frame);
  layout->addWidget(channelGroup, 1);
  layout->addLayout(arrows);
  layout->addWidget(favoriteGroup, 1);
  (new QVBoxLayout(this))->addWidget(frame);

  m_controls.Add(IDC_CFG_EPG_FRAME, frame);
  m_controls.Add(IDC_CFG_EPG_CHANNEL_GROUP, channelGroup);
  m_controls.Add(IDC_CFG_EPG_FILTER_GROUP, filterGroup);
  m_controls.Add(IDC_CFG_EPG_CHANNELS, m_pChannels);
  m_controls.Add(IDC_CFG_EPG_FAV_GROUP, favoriteGroup);
  m_controls.Add(IDC_CFG_EPG_FAVORITES, m_pFavorites);
  m_controls.Add(IDC_CFG_EPG_ADD, m_pAdd);
  m_controls.Add(IDC_CFG_EPG_REMOVE, m_pRemove);
  connect(m_pAdd, &QPushButton::clicked, this, &CCfgEpg::OnAdd);
  connect(m_pRemove, &QPushButton::clicked, this, &CCfgEpg::OnRemove);
  // OnAdd and OnRemove take no row, so a double click moves the whole selection, just as the arrow
  // button does.
  connect(m_pChannels, &QTreeWidget::itemDoubleClicked, this, &CCfgEpg::OnAdd);
  connect(m_pFavorites, &QTreeWidget::itemDoubleClicked, this, &CCfgEpg::OnRemove);
  connect(m_pChannels, &QTreeWidget::itemSelectionChanged, this, &CCfgEpg::UpdateArrows);
  connect(m_pFavorites, &QTreeWidget::itemSelectionChanged, this, &CCfgEpg::UpdateArrows);
}

// topLevelItem gives null for a row out of range, and ItemOfRow passes that on as a null item.
ITreeItem* CCfgEpg::ItemOf(const QTreeWidget* list, int row) {
  return ItemOfRow(list->topLevelItem(row));
}

BOOL CCfgEpg::OnInitDialog() {
  Localize("DLG_IDD_CFG_EPG");
  m_pAdd->setEnabled(false);
  m_pRemove->setEnabled(false);
  const QString heading = QString::fromStdString(glbLangMaster.LocalizeString("IDS_PROGNAME"));
  m_pChannels->setHeaderLabels({heading});
  m_pFavorites->setHeaderLabels({heading});
  m_pFavorites->clear();
  m_arrHiddenKeys.clear();
  if (IBDATreeView* tree = Tree(m_services)) {
    // The flags come before FillChannelList, because that list is meant to leave out the
    // favourites.
    RestoreFavoriteMarks();
    for (const std::string& key : glbSettings->m_arrEpgFavorites) {
      // A key without an item gets no row but is kept in m_arrHiddenKeys, so that ApplyFavorites
      // can write it back instead of losing it.
      ITreeItem* item = tree->FindTreeItemByKey(IBDATreeView::TREE_HIDDEN, key);
      if (item)
        m_pFavorites->addTopLevelItem(MakeRow(item, item->GetName()));
      else
        m_arrHiddenKeys.push_back(key);
    }
  }
  FillChannelList();
  ShowFilterState();
  return TRUE;
}

// The values are matched to ListFilter by position alone, so a change to the order of its fields
// must be repeated here. Nine slots follow the page's filters and the other ten are fixed; the
// network flag comes after the LNB flags, unlike in the enum.
IBDATreeView::ListFilter CCfgEpg::MakeFilter(const std::array<int, FILTER_COUNT>& f) {
  return {f[FILTER_TV],   1, f[FILTER_RADIO], f[FILTER_HEART], f[FILTER_KEY], 0,
          f[FILTER_LNB1], f[FILTER_LNB2], f[FILTER_LNB3], f[FILTER_LNB4], 0, 1,
          f[FILTER_NETWORK], 0, 1, 1, 1, 1, 1};
}

// Deletes the old rows and their selection first, so no row pointer into this list may be used
// after the call. Without a tree the list stays empty.
void CCfgEpg::FillChannelList() {
  m_pChannels->clear();
  IBDATreeView* tree = Tree(m_services);
  if (!tree) return;
  std::vector<TreeListRow> rows;
  const IBDATreeView::ListFilter filter = MakeFilter(m_filters);
  for (int root : {kDigitalRoot, kNetworkRoot})
    tree->FillListWithItems(tree->GetHiddenRoot(root), rows, filter);
  for (const TreeListRow& row : rows) m_pChannels->addTopLevelItem(MakeRow(row.item, row.text));
}

void CCfgEpg::RestoreFavoriteMarks() {
  IBDATreeView* tree = Tree(m_services);
  if (!tree) return;
  for (int root : {kDigitalRoot, kNetworkRoot}) tree->MarkEPGFavorites(tree->GetHiddenRoot(root));
}

void CCfgEpg::ShowFilterState() {
  for (int i = 0; i < FILTER_COUNT; ++i) {
    const FilterButton& b = kButtons[i];
    if (!b.visible) continue;
    // Only 1 counts as on, here and in OnFilter: a stored 2 shows the `hidden` picture, and a
    // click turns it into 1.
    const bool on = m_filters[size_t(i)] == 1;
    m_buttons[size_t(i)]->setIcon(on ? PicturePair(b.shown, b.hidden)
                                     : PicturePair(b.hidden, b.shown));
  }
}

void CCfgEpg::OnFilter(int filter) {
  m_filters[size_t(filter)] = m_filters[size_t(filter)] == 1 ? 0 : 1;
  FillChannelList();
  ShowFilterState();
}

void CCfgEpg::UpdateArrows() {
  m_pAdd->setEnabled(!m_pChannels->selectedItems().isEmpty());
  m_pRemove->setEnabled(!m_pFavorites->selectedItems().isEmpty());
}

void CCfgEpg::OnAdd() {
  QTreeWidgetItem* below = nullptr;
  const std::vector<QTreeWidgetItem*> moved = SelectedRows(m_pChannels, below);
  if (moved.empty()) return;
  // New rows go to the end unless one or two favourites are selected; then they go in front of the
  // lower one. With rows 2 and 5 selected, insert becomes 5: two added services land at 5 and 6,
  // and the old row 5 moves to 7.
  int insert = m_pFavorites->topLevelItemCount();
  const QList<QTreeWidgetItem*> selectedFavorites = m_pFavorites->selectedItems();
  if (selectedFavorites.size() == 1 || selectedFavorites.size() == 2) {
    insert = 0;
    for (QTreeWidgetItem* f : selectedFavorites)
      insert = std::max(insert, m_pFavorites->indexOfTopLevelItem(f));
  }
  m_pFavorites->clearSelection();
  for (QTreeWidgetItem* row : moved) {
    ITreeItem* item = ItemOfRow(row);
    if (item) item->SetEPGFavorite(1);
    m_pFavorites->insertTopLevelItem(insert++, MakeRow(item, row->text(0).toStdString()));
    // The destructor also takes the row out of the list, so its caption has to be copied before
    // this.
    delete row;
  }
  m_pChannels->clearSelection();
  // Selecting the row that followed the last moved one lets repeated presses work down the list.
  if (below) below->setSelected(true);
  UpdateArrows();
}

void CCfgEpg::OnRemove() {
  QTreeWidgetItem* below = nullptr;
  const std::vector<QTreeWidgetItem*> moved = SelectedRows(m_pFavorites, below);
  if (moved.empty()) return;
  for (QTreeWidgetItem* row : moved) {
    ITreeItem* item = ItemOfRow(row);
    if (item) item->SetEPGFavorite(0);
    delete row;
  }
  m_pFavorites->clearSelection();
  // This single selected favourite is also the place where the next OnAdd inserts.
  if (below) below->setSelected(true);
  // The list is read again from the tree instead of getting the row back, so that the current
  // filters decide whether the service shows up.
  FillChannelList();
  UpdateArrows();
}

// Replaces the stored list by the marked rows plus m_arrHiddenKeys, so both must have been filled
// by OnInitDialog. Keys without an item move behind the shown ones: stored A, X, B with X not in
// the tree becomes A, B, X.
void CCfgEpg::ApplyFavorites() {
  if (!glbSettings || !Tree(m_services)) return;
  std::vector<std::string> keys;
  for (int row = 0; row < m_pFavorites->topLevelItemCount(); ++row) {
    ITreeItem* item = ItemOf(m_pFavorites, row);
    if (item && item->GetEPGFavorite()) keys.push_back(item->GetKey());
  }
  // Favourites the tree does not hold (another list loaded, services gone for now) stay.
  keys.insert(keys.end(), m_arrHiddenKeys.begin(), m_arrHiddenKeys.end());
  glbSettings->m_arrEpgFavorites = std::move(keys);
}
