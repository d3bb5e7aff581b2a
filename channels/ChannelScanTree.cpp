#include "channels/ChannelScanTree.h"

#include "channels/AnalogItem.h"
#include "channels/ChannelTree.h"
#include "channels/DigitalItem.h"
#include "foundation/LangFormat.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "seams/ValidPid.h"
#include "settings/BDASettings.h"

namespace {

// The node below `parent` (children and their descendants) whose item has the key.
CTreeNode* FindKeyBelow(const CItemTree& tree, const CTreeNode* parent, const std::string& key) {
  CTreeNode* found = nullptr;
  tree.WalkBelow(parent, [&](CTreeNode* node) {
    if (node->item && node->item->IsEqualKey(key.c_str())) found = node;
    return true;
  });
  return found;
}

// TV or radio after the untyped services with a picture and a sound were made TV; else 0.
CBdaProgItem::ServiceType MergedType(CBdaProgItem& record) {
  if (record.m_eServiceType == CBdaProgItem::SERVICE_NONE &&
      IsValidPID(record.m_wVideoPID ? record.m_wVideoPID : record.m_wH264PID) &&
      IsValidPID(record.m_wAudioPID ? record.m_wAudioPID : record.m_wAC3PID)) {
    TraceInfo("Info: m_eServiceType == SERVICE_NONE");
    record.m_eServiceType = CBdaProgItem::SERVICE_TV;
  }
  return record.m_eServiceType == CBdaProgItem::SERVICE_TV ||
                 record.m_eServiceType == CBdaProgItem::SERVICE_RADIO
             ? record.m_eServiceType
             : CBdaProgItem::SERVICE_NONE;
}

std::string ProviderNodeName(const CBdaProgItem& record) {
  // Without a bouquet name the node would have none: the provider names it then.
  if ((glbSettings->SortList == 1 || record.m_strBouquetName.empty()) &&
      !record.m_strProviderName.empty())
    return record.m_strProviderName;
  return record.m_strBouquetName;
}

CTreeNode* ProviderNode(CChannelTree& tree, CTreeNode* root, const std::string& name) {
  if (CTreeNode* node = tree.FindTreeNodeByName(root, name)) return node;
  auto item = std::make_shared<CDigitalItem>(BMP_FOLDER,
                                             CBdaProgItem(CBdaProgItem::DEVICE_KIND_CARD));
  item->SetName(name.c_str());
  CTreeNode* node = tree.InsertHidden(root, std::move(item));
  return node ? node : root;
}

void DeleteBelowRoots(CChannelTree& tree, int itemType) {
  tree.DeleteChildrenHidden(itemType);
  // The persistent current and previous marks on these nodes go empty with them.
  tree.DeleteChildrenVisible(itemType);
}

}  // namespace

int AddScanResults(CChannelTree& tree, const ScanRecords& records, const DVBParam& block,
                   DWORD networkType) {
  CTreeNode* root = tree.NewDigitalRootHidden();
  if (!root) return 0;
  int merged = 0;
  for (const auto& found : records) {
    if (!found) continue;
    CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD, networkType);
    record.Copy(*found);
    record.SetNetworkType(networkType);
    record.SetDeviceKind(CBdaProgItem::DEVICE_KIND_CARD);
    const CBdaProgItem::ServiceType type = MergedType(record);
    if (type == CBdaProgItem::SERVICE_NONE) continue;
    // The tuning of the transponder; the ids stay those the service's tables gave.
    const DVBParam ids = record.m_DVBParam;
    record.m_DVBParam = block;
    record.m_DVBParam.lONID = ids.lONID;
    record.m_DVBParam.lTSID = ids.lTSID;
    record.m_DVBParam.lNetworkID = ids.lNetworkID;
    CTreeNode* parent = ProviderNode(tree, root, ProviderNodeName(record));
    const int image = type == CBdaProgItem::SERVICE_RADIO ? BMP_DIGITAL_RADIO : BMP_DIGITAL_TV;
    const std::string name = record.m_strServiceName;
    if (CTreeNode* node = FindKeyBelow(tree.Hidden(), parent, record.GenerateKey())) {
      if (auto* item = dynamic_cast<CDigitalItem*>(node->item.get())) {
        item->UpdateFromScan(image, record, name);
        ++merged;
        continue;
      }
    }
    auto item = std::make_shared<CDigitalItem>(image, record);
    item->SetName(name.c_str());
    if (tree.InsertHidden(parent, std::move(item))) ++merged;
  }
  return merged;
}

void DeleteAllDigital(CChannelTree& tree) { DeleteBelowRoots(tree, ITEM_DIGITAL); }

void DeleteAllAnalog(CChannelTree& tree) { DeleteBelowRoots(tree, ITEM_ANALOG); }

BOOL MergeAnalogChannel(CChannelTree& tree, int channel, int input) {
  CTreeNode* root = tree.NewAnalogRootHidden();
  if (!root) return FALSE;
  const std::string name = FormatLangText(glbLangMaster.LocalizeString("IDS_ANALOG_PROG"), "d",
                                          "Channel %d", channel);
  CAnalogItem probe;
  probe.SetTunerInputValue(input);
  probe.SetChannel(channel);
  if (CTreeNode* node = FindKeyBelow(tree.Hidden(), root, probe.GetKey())) {
    if (auto* item = dynamic_cast<CAnalogItem*>(node->item.get())) {
      item->SetName(name.c_str());
      item->SetTunerInputValue(input);
      item->SetChannel(channel);
      return TRUE;
    }
  }
  auto item = std::make_shared<CAnalogItem>();
  item->SetName(name.c_str());
  item->SetTunerInputValue(input);
  item->SetChannel(channel);
  return tree.InsertHidden(root, std::move(item)) ? TRUE : FALSE;
}

CChannelTree* ScanTree() {
  return glbSettings ? dynamic_cast<CChannelTree*>(glbSettings->GetTreeView()) : nullptr;
}
