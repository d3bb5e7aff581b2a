// What the scans change in the channel tree: services merged under their provider nodes, found
// again in place with the user's favourites kept, old channels deleted with the tree's marks,
// and analog channels merged by their keys.
#include <gtest/gtest.h>

#include "channels/AnalogItem.h"
#include "channels/ChannelScanTree.h"
#include "settings/BDASettings.h"
#include "settings/TransponderFile.h"
#include "tests/channels/ChannelTestSupport.h"

namespace channels_test {
namespace {

// Builds a scan result with the fixed network and transport IDs 1 and 1101, so a service with ID
// 28101 is later found under MakeServiceKey(1, 1101, 28101, 0, 192). The tuning is left out on
// purpose: AddScanResults has to take it from the Block passed beside the records.
std::unique_ptr<CBdaProgItem> Found(WORD sid, const std::string& name, CBdaProgItem::ServiceType type,
                                    const std::string& provider = "Orbis Media") {
  auto record = std::make_unique<CBdaProgItem>();
  record->m_eServiceType = type;
  record->m_wServiceID = sid;
  record->m_wVideoPID = type == CBdaProgItem::SERVICE_RADIO ? 0 : 0x101;
  record->m_wAudioPID = 0x102;
  record->m_strServiceName = name;
  record->m_strProviderName = provider;
  record->m_DVBParam.lONID = 1;
  record->m_DVBParam.lTSID = 1101;
  return record;
}

// lONID and lTSID stay 0 here through the value initialisation, so a test that finds 1 and 1101 in
// the merged item knows they came from the record and were not overwritten by the block. The
// orbital position 192 reappears as the last argument of the service keys.
DVBParam Block(LONG kHz) {
  DVBParam block{};
  block.lFrequency = kHz;
  block.lSymbolRate = 27500;
  block.lPolarisation = 1;
  block.lModulation = 20;
  block.lSpectralInversion = 1;
  block.lOrbitalPos = 192;
  return block;
}

class ScanTreeTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    m_tree.InitTreeCtrl();
    m_tree.NewDigitalRootHidden();
    m_tree.NewAnalogRootHidden();
    // Code that reaches the tree through the settings must get this one.
    glbSettings->ProgramServices().m_pTreeView = &m_tree;
  }
  // The services below the digital root as "provider/name" in tree order.
  std::vector<std::string> Services() const {
    std::vector<std::string> names;
    m_tree.Hidden().WalkBelow(m_tree.GetNodeHidden(ITEM_DIGITAL), [&](CTreeNode* node) {
      // Only leaves are listed. A provider left behind without services would itself be a leaf and
      // appear below the root's name, so an empty result also means that no provider node remains.
      if (!node->HasChildren()) names.push_back(node->parent->item->Name() + "/" + node->item->Name());
      return true;
    });
    return names;
  }
  CChannelTree m_tree{ProgramServices()};
};

TEST_F(ScanTreeTest, ServicesGoUnderTheirProviderWithTheTransponderTuning) {
  ScanRecords records;
  records.push_back(Found(28101, "Orbis Eins", CBdaProgItem::SERVICE_TV));
  records.push_back(Found(28103, "Orbis Klassik", CBdaProgItem::SERVICE_RADIO));
  // H.264 services come untyped from the tables: a picture and a sound make them TV.
  auto hd = Found(28102, "Orbis HD", CBdaProgItem::SERVICE_NONE);
  // The picture PID moves from the usual field to the H.264 one. With the type SERVICE_NONE only
  // the PIDs are left to decide the kind.
  hd->m_wVideoPID = 0;
  hd->m_wH264PID = 0x121;
  records.push_back(std::move(hd));
  records.push_back(Found(28105, "Orbis Data", CBdaProgItem::SERVICE_DATA));
  records.push_back(Found(10301, "Stadtkanal", CBdaProgItem::SERVICE_TV, "Stadtnetz"));
  // Five records go in and four count: the data service is dropped.
  EXPECT_EQ(AddScanResults(m_tree, records, Block(11836000), 1), 4);
  // The HD service arrived after Klassik but stands before it, so the tree order is not the order
  // of arrival.
  EXPECT_EQ(Services(), (std::vector<std::string>{"Orbis Media/Orbis Eins", "Orbis Media/Orbis HD",
                                                  "Orbis Media/Orbis Klassik",
                                                  "Stadtnetz/Stadtkanal"}));
  CTreeNode* node = m_tree.FindHiddenNodeByKey(MakeServiceKey(1, 1101, 28102, 0, 192));
  ASSERT_NE(node, nullptr);
  auto* item = dynamic_cast<CDigitalItem*>(node->item.get());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetImage(), BMP_DIGITAL_TV);
  EXPECT_EQ(item->GetRecord().m_DVBParam.lFrequency, 11836000);
  EXPECT_EQ(item->GetRecord().m_DVBParam.lONID, 1);
  EXPECT_EQ(item->GetRecord().m_DVBParam.lTSID, 1101);
  // Found sets neither the device kind nor the network type, so both are checked on the finished
  // item.
  EXPECT_EQ(item->GetRecord().GetDeviceKind(), CBdaProgItem::DEVICE_KIND_CARD);
  EXPECT_EQ(item->GetRecord().GetNetworkType(), 1u);
  CTreeNode* radio = m_tree.FindHiddenNodeByKey(MakeServiceKey(1, 1101, 28103, 0, 192));
  ASSERT_NE(radio, nullptr);
  EXPECT_EQ(radio->item->GetImage(), BMP_DIGITAL_RADIO);
  EXPECT_FALSE(radio->item->HasVideo());
}

TEST_F(ScanTreeTest, ARescanUpdatesInPlaceAndKeepsTheFavourites) {
  ScanRecords first;
  first.push_back(Found(28101, "Orbis Eins", CBdaProgItem::SERVICE_TV));
  first.push_back(Found(28104, "Orbis Kino", CBdaProgItem::SERVICE_TV));
  AddScanResults(m_tree, first, Block(11836000), 1);
  CTreeNode* node = m_tree.FindHiddenNodeByKey(MakeServiceKey(1, 1101, 28101, 0, 192));
  ASSERT_NE(node, nullptr);
  // Node and item are remembered as raw pointers, because the point is their identity after the
  // second scan and not just equal contents.
  CTreeItem* item = node->item.get();
  item->SetFavoriteID(FAVORITE_FIRST + 2);
  item->SetEPGFavorite(1);
  // The hidden tree is copied into the visible one before the rescan. Without this there would be
  // no visible node whose link to the item could break.
  m_tree.CopyAllTreeItems(CChannelTree::MakeSettingsFilter(), FALSE);
  const QModelIndex shown = m_tree.FindVisibleByKey(item->GetKey());
  ASSERT_TRUE(shown.isValid());

  ScanRecords again;
  // Name, type, audio PID and, through the block, the frequency all change. The network, transport
  // and service IDs stay, and these are what the service is recognised by.
  auto renamed = Found(28101, "Orbis 1", CBdaProgItem::SERVICE_RADIO);
  renamed->m_wAudioPID = 0x202;
  again.push_back(std::move(renamed));
  again.push_back(Found(28104, "Orbis Kino", CBdaProgItem::SERVICE_TV));
  AddScanResults(m_tree, again, Block(11837000), 1);

  EXPECT_EQ(Services(), (std::vector<std::string>{"Orbis Media/Orbis 1", "Orbis Media/Orbis Kino"}));
  CTreeNode* after = m_tree.FindHiddenNodeByKey(MakeServiceKey(1, 1101, 28101, 0, 192));
  ASSERT_EQ(after, node);
  EXPECT_EQ(after->item.get(), item);  // the visible node still shows this item
  // A plain model index holds only while the model's rows stay as they are, so this also relies on
  // the rescan not rebuilding the visible tree.
  EXPECT_EQ(CChannelTree::GetTreeItem(shown), item);
  EXPECT_EQ(item->Name(), "Orbis 1");
  EXPECT_EQ(item->GetImage(), BMP_DIGITAL_RADIO);
  EXPECT_FALSE(item->HasVideo());
  EXPECT_EQ(item->GetFavoriteID(), FAVORITE_FIRST + 2);
  EXPECT_EQ(item->GetEPGFavorite(), 1);
  EXPECT_EQ(static_cast<CDigitalItem*>(item)->GetRecord().m_wAudioPID, 0x202);
  EXPECT_EQ(static_cast<CDigitalItem*>(item)->GetRecord().m_DVBParam.lFrequency, 11837000);
}

// With SortList 1 the provider names the node even if a bouquet is known; with 0 the bouquet does,
// falling back to the provider when it is empty.
TEST_F(ScanTreeTest, TheProviderNodeIsNamedByTheSortSetting) {
  struct Case {
    int sortList;
    std::string bouquet;
    std::string node;
  };
  const Case cases[] = {{1, "Orbis Paket", "Orbis Media"},
                        {0, "Orbis Paket", "Orbis Paket"},
                        // No bouquet: the provider names the node rather than an empty text.
                        {0, "", "Orbis Media"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sortList);
    // Each case inserts a service with the same key. Without clearing the tree it would be found
    // again and updated in place, and the node name could be left from the case before.
    DeleteAllDigital(m_tree);
    glbSettings->SortList = c.sortList;
    ScanRecords records;
    records.push_back(Found(28101, "Orbis Eins", CBdaProgItem::SERVICE_TV));
    records[0]->m_strBouquetName = c.bouquet;
    AddScanResults(m_tree, records, Block(11836000), 1);
    EXPECT_EQ(Services(), std::vector<std::string>{c.node + "/Orbis Eins"});
  }
}

TEST_F(ScanTreeTest, DeletingTheOldChannelsClearsTheMarksOnThem) {
  ScanRecords records;
  records.push_back(Found(28101, "Orbis Eins", CBdaProgItem::SERVICE_TV));
  records.push_back(Found(28102, "Orbis Zwei", CBdaProgItem::SERVICE_TV));
  AddScanResults(m_tree, records, Block(11836000), 1);
  m_tree.CopyAllTreeItems(CChannelTree::MakeSettingsFilter(), FALSE);
  m_tree.Select(m_tree.FindVisibleByKey(MakeServiceKey(1, 1101, 28101, 0, 192)));
  // Two rounds are needed to set both marks: the first makes Eins the current item, the second
  // makes Zwei current and leaves Eins as the last one.
  m_tree.SetCurrItem();
  m_tree.Select(m_tree.FindVisibleByKey(MakeServiceKey(1, 1101, 28102, 0, 192)));
  m_tree.SetCurrItem();
  ASSERT_NE(m_tree.GetCurrTreeItem(), nullptr);
  ASSERT_NE(m_tree.GetLastTreeItem(), nullptr);
  DeleteAllDigital(m_tree);
  EXPECT_TRUE(Services().empty());
  // The marks are handed out as plain pointers to items, so they must not outlive the channels
  // they point to.
  EXPECT_EQ(m_tree.GetCurrTreeItem(), nullptr);
  EXPECT_EQ(m_tree.GetLastTreeItem(), nullptr);
  EXPECT_NE(m_tree.GetNodeHidden(ITEM_DIGITAL), nullptr);  // the root stays
}

TEST_F(ScanTreeTest, AnalogChannelsAreMergedByTheirKeys) {
  CTreeNode* root = m_tree.GetNodeHidden(ITEM_ANALOG);
  // The test shares ownership of the item, so it can compare the pointer and read the fields after
  // the merge.
  auto old = std::make_shared<CAnalogItem>();
  old->SetName("My channel");
  old->SetTunerInputValue(CAnalogItem::INPUT_ANTENNA);
  old->SetChannel(5);
  old->SetFavoriteID(FAVORITE_FIRST);
  m_tree.InsertHidden(root, old);
  // Channel 5 on the antenna has the key of the old item and updates it; the same number on cable
  // has another key and becomes a second node. The result is true in both cases, so it does not
  // tell an update from an insertion.
  EXPECT_TRUE(MergeAnalogChannel(m_tree, 5, CAnalogItem::INPUT_ANTENNA));
  EXPECT_TRUE(MergeAnalogChannel(m_tree, 5, CAnalogItem::INPUT_CABLE));
  ASSERT_EQ(root->children.size(), 2u);
  CTreeNode* antenna = m_tree.FindHiddenNodeByKey("T005");
  ASSERT_NE(antenna, nullptr);
  EXPECT_EQ(antenna->item, old);
  // The merge replaces the user's name with the standard one, while the favourite ID survives.
  EXPECT_EQ(old->Name(), "Channel 5");
  EXPECT_EQ(old->GetFavoriteID(), FAVORITE_FIRST);
  EXPECT_NE(m_tree.FindHiddenNodeByKey("C005"), nullptr);
  DeleteAllAnalog(m_tree);
  EXPECT_TRUE(root->children.empty());
}

// The list is split at commas and a trailing comma does no harm. A plain text search would wrongly
// find "1" in "11,12" and "3" in "13".
TEST(TransponderKeys, ChosenSymbolRatesMatchWholeKeys) {
  EXPECT_TRUE(KeyListed("1,3,", "1"));
  EXPECT_TRUE(KeyListed("1,3", "3"));
  EXPECT_FALSE(KeyListed("11,12", "1"));
  EXPECT_FALSE(KeyListed("", "1"));
  EXPECT_FALSE(KeyListed("13", "3"));
}

}  // namespace
}  // namespace channels_test
