// The part that digital and network items share: the service record they own, its list-file
// body, and the retune with the record's own tuning block and PIDs.
#pragma once

#include "channels/TreeItem.h"
#include "si/BdaProgItem.h"

class CServiceItem : public CTreeItem {
 public:
  BOOL Serialize(platform::Archive& ar) override;
  BOOL IsH264() const override { return m_ProgItem.m_wH264PID != 0; }
  BOOL IsFolder() const override { return m_ProgItem.m_eServiceType == CBdaProgItem::SERVICE_NONE; }
  int IsScrambled() const override { return static_cast<int>(m_ProgItem.m_dwScrambled); }
  std::string GetKey() const override { return m_ProgItem.GenerateKey(); }
  // The key comparison, without making the key of a service whose id already differs: the
  // searches of a long list ask every service.
  BOOL IsEqualKey(const char* key) const override;

  CBdaProgItem& GetRecord() { return m_ProgItem; }
  const CBdaProgItem& GetRecord() const { return m_ProgItem; }

 protected:
  explicit CServiceItem(int deviceKind) : m_ProgItem(deviceKind) {}
  // Retunes the graph with the record's tuning block, keeps the record's PIDs, and hands the
  // graph the item's video and audio flags.
  void Tune(CFilterGraph& graph);

  CBdaProgItem m_ProgItem;
};
