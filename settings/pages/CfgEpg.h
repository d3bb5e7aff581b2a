// The guide page: the guide favourites (services whose guide the program collects). Left the
// channel tree's services that are no favourites, narrowed by filter buttons; right the
// favourites in the user's order. The page marks the tree items' EPG-favourite flags as the
// user moves them; its OK step stores the favourites' keys, and the settings dialog's Cancel
// marks the flags again from the stored favourites. GUI thread only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "seams/MainFrameApi.h"
#include "settings/pages/CfgPage.h"

class CProgramServices;
class QTreeWidget;
class QPushButton;
class QToolButton;

class CCfgEpg : public CCfgPage {
 public:
  enum Filter : int { FILTER_TV, FILTER_RADIO, FILTER_HEART, FILTER_KEY, FILTER_NETWORK,
                      FILTER_LNB1, FILTER_LNB2, FILTER_LNB3, FILTER_LNB4, FILTER_COUNT };

  explicit CCfgEpg(CProgramServices& services, QWidget* parent = nullptr);
  BOOL OnInitDialog();
  // OK step: the favourites' keys, top to bottom, of rows whose item is still marked; then the
  // keys the page could not show, in their order. Without a channel tree nothing changes.
  void ApplyFavorites();
  // Cancel: the tree's flags again as the stored favourites say.
  void RestoreFavoriteMarks();

  void OnAdd();     // "-->"
  void OnRemove();  // "<--"
  void OnFilter(int filter);

  QTreeWidget* ChannelList() const { return m_pChannels; }
  QTreeWidget* FavoriteList() const { return m_pFavorites; }
  QPushButton* AddButton() const { return m_pAdd; }
  QPushButton* RemoveButton() const { return m_pRemove; }
  static ITreeItem* ItemOf(const QTreeWidget* list, int row);

  std::array<int, FILTER_COUNT> m_filters{};

 private:
  CProgramServices& m_services;  // the live objects (current graph, tree, main window)
  void FillChannelList();
  void ShowFilterState();
  void UpdateArrows();
  static IBDATreeView::ListFilter MakeFilter(const std::array<int, FILTER_COUNT>& flags);

  QTreeWidget* m_pFavorites;
  QTreeWidget* m_pChannels;
  QPushButton* m_pAdd;
  QPushButton* m_pRemove;
  std::array<QToolButton*, FILTER_COUNT> m_buttons{};
  std::vector<std::string> m_arrHiddenKeys;  // favourites without an item in the tree
};
