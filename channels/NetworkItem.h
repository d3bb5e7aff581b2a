// A service of a network (multicast) stream, or a provider or root node of them.
#pragma once

#include "channels/ServiceItem.h"

class CNetworkItem : public CServiceItem {
 public:
  // A record for a network stream; picture 9; neither video nor audio until loaded.
  CNetworkItem();

  int GetItemType() const override { return ITEM_NETWORK; }
  int GetGraphType() const override { return GRAPH_NETWORK; }
  BOOL SelChanged(CFilterGraph* graph) override;
  // No dialog: the current network graph takes the stream parameters again.
  void ItemDlg(QWidget* parent) override;
  void SearchDlg(QWidget* parent) override;
  // The record, but FALSE: the audio-language menu is only for card services.
  BOOL GetProgItem(CBdaProgItem** item) override;

 private:
  // The current slot's graph when it exists, is built and is a network graph.
  CFilterGraph* NetworkGraph() const;
};
