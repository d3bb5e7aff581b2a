#include "channels/ChannelScanTree.h"

#include <map>
#include <string>
#include <unordered_map>

#include "channels/AnalogItem.h"
#include "channels/ChannelTree.h"
#include "channels/DigitalItem.h"
#include "foundation/LangFormat.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "seams/ValidPid.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"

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

// The lookups of one merge without a walk of the tree per service: the provider nodes by name,
// and for each provider node the keys of its nodes, each made once (the last node of a key in
// pre-order answers, as FindKeyBelow does). Kept up to date with what the merge inserts, so
// that they answer as the walks would.
class MergeLookups {
 public:
  MergeLookups(CChannelTree& tree, CTreeNode* root) : m_tree(tree), m_root(root) {}

  CTreeNode* Provider(const std::string& name) {
    auto [at, added] = m_providers.try_emplace(name, nullptr);
    if (added) at->second = ProviderNode(m_tree, m_root, name);
    return at->second;
  }

  CTreeNode* Find(CTreeNode* parent, const std::string& key) {
    const Keys& keys = KeysBelow(parent);
    const auto at = keys.find(key);
    return at == keys.end() ? nullptr : at->second;
  }

  // The node is below every ancestor of its parent too.
  void Inserted(CTreeNode* parent, const std::string& key, CTreeNode* node) {
    for (CTreeNode* above = parent; above; above = above->parent) {
      const auto keys = m_keys.find(above);
      if (keys == m_keys.end()) continue;
      // Which of two nodes of one key comes last depends on the sorted place: walk again then.
      if (!keys->second.emplace(key, node).second) m_keys.erase(keys);
    }
  }

 private:
  // Each key with its last node in pre-order.
  using Keys = std::unordered_map<std::string, CTreeNode*>;

  Keys& KeysBelow(CTreeNode* parent) {
    auto [at, added] = m_keys.try_emplace(parent);
    Keys& keys = at->second;
    if (added) {
      m_tree.Hidden().WalkBelow(parent, [&](CTreeNode* node) {
        if (node->item) keys[node->item->GetKey()] = node;
        return true;
      });
    }
    return keys;
  }

  CChannelTree& m_tree;
  CTreeNode* m_root;
  std::map<std::string, CTreeNode*> m_providers;
  std::unordered_map<const CTreeNode*, Keys> m_keys;
};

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
  MergeLookups lookups(tree, root);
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
    CTreeNode* parent = lookups.Provider(ProviderNodeName(record));
    const int image = type == CBdaProgItem::SERVICE_RADIO ? BMP_DIGITAL_RADIO : BMP_DIGITAL_TV;
    const std::string name = record.m_strServiceName;
    const std::string key = record.GenerateKey();
    if (CTreeNode* node = lookups.Find(parent, key)) {
      if (auto* item = dynamic_cast<CDigitalItem*>(node->item.get())) {
        item->UpdateFromScan(image, record, name);
        ++merged;
        continue;
      }
    }
    auto item = std::make_shared<CDigitalItem>(image, record);
    item->SetName(name.c_str());
    if (CTreeNode* node = tree.InsertHidden(parent, std::move(item))) {
      lookups.Inserted(parent, key, node);
      ++merged;
    }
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

CChannelTree* ScanTree(CProgramServices& services) {
  return glbSettings ? dynamic_cast<CChannelTree*>(services.GetTreeView()) : nullptr;
}
