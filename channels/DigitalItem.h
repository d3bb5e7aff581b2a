// A digital TV or radio service of a receiver card, or a provider or root node of them.
#pragma once

#include "channels/ServiceItem.h"

class CDigitalItem : public CServiceItem {
 public:
  // A record for a receiver card; picture "no kind yet"; video and audio.
  CDigitalItem();
  // A copy of the record; picture 0 delivers video and audio, 1 audio only, others neither.
  CDigitalItem(int image, const CBdaProgItem& record);

  int GetItemType() const override { return ITEM_DIGITAL; }
  int GetGraphType() const override { return GRAPH_DIGITAL; }
  BOOL SelChanged(CFilterGraph* graph) override;
  void ItemDlg(QWidget* parent) override;
  void SearchDlg(QWidget* parent) override;
  // The record, TRUE.
  BOOL GetProgItem(CBdaProgItem** item) override;
  // The record, for the digital graph's PID following.
  CBdaProgItem* GetDigitalRecord() override { return &m_ProgItem; }
  // A scan found the service again: record, name, picture and what it delivers are replaced;
  // the favourite id and the guide mark stay.
  void UpdateFromScan(int image, const CBdaProgItem& record, const std::string& name);
};
