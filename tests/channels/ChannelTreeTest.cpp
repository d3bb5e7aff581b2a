// The tree model without widgets: roots, the visible tree built through the filters, search,
// navigation, and items removed while they are selected.
#include <gtest/gtest.h>

#include <QBrush>
#include <QFont>
#include <QIcon>

#include <array>
#include <functional>

#include "channels/AnalogItem.h"
#include "channels/InputItem.h"
#include "channels/InputItemList.h"
#include "channels/PlayItem.h"
#include "seams/CommandCodes.h"
#include "settings/BDASettings.h"
#include "tests/channels/ChannelTestSupport.h"
#include "tests/common/TraceCapture.h"

namespace channels_test {
namespace {

// The visible tree as text: "Root(Child(Grandchild),Child),Root".
std::string Describe(const QStandardItemModel& model, const QModelIndex& parent = {}) {
  // An empty model gives an empty string. Commas go only between siblings and brackets only around
  // existing children, so an empty root shows as its bare name.
  std::string text;
  for (int row = 0; row < model.rowCount(parent); ++row) {
    const QModelIndex index = model.index(row, 0, parent);
    if (row) text += ",";
    text += index.data().toString().toStdString();
    if (model.rowCount(index)) text += "(" + Describe(model, index) + ")";
  }
  return text;
}

std::string Text(const QModelIndex& index) { return index.data().toString().toStdString(); }

// The base class creates the settings in its constructor, so m_tree can take the program services
// as a member initializer. Members are destroyed before the base, so the tree is gone before the
// settings are.
class ChannelTreeTest : public ChannelTest {
 protected:
  // The base must run first: it sets the application and main window in the services that the tree
  // was given.
  void SetUp() override {
    ChannelTest::SetUp();
    m_tree.InitTreeCtrl();
  }
  // Digital TV > Provider A > News, Sport; Provider B > Music (radio); Analog TV; Video inputs;
  // Play files.
  void BuildSample() {
    // Only the hidden tree is filled here; nothing is visible until Rebuild or a refresh. m_news
    // keeps a second owner of the News item, so tests can still ask for its key after the tree has
    // dropped it. The services keep the favourite ID 1 of ServiceSpec, which does not count as a
    // numbered favourite.
    CTreeNode* digital = m_tree.NewDigitalRootHidden();
    CTreeNode* a = m_tree.InsertHidden(digital, MakeService({"Provider A", BMP_FOLDER, 0}));
    m_news = MakeService({"News", BMP_DIGITAL_TV, 1});
    m_tree.InsertHidden(a, m_news);
    m_tree.InsertHidden(a, MakeService({"Sport", BMP_DIGITAL_TV, 2}));
    CTreeNode* b = m_tree.InsertHidden(digital, MakeService({"Provider B", BMP_FOLDER, 0}));
    m_tree.InsertHidden(b, MakeService({"Music", BMP_DIGITAL_RADIO, 3}));
    m_tree.NewAnalogRootHidden();
    m_tree.NewInputRootHidden();
    m_tree.NewPlayRootHidden();
  }
  // The filter is made afresh on each call, so a setting changed just before takes effect. A test
  // that changes a setting has to call this again to see it.
  void Rebuild() { m_tree.CopyAllTreeItems(CChannelTree::MakeSettingsFilter(), FALSE); }
  // Expanding acts on the selected node, so the node is selected first and stays selected
  // afterwards. Tests that step on from here start at this node.
  void Expand(const std::string& name) {
    m_tree.Select(m_tree.FindVisibleByName(m_tree.GetRootNode(), name));
    m_tree.ExpandVisibleItem();
  }

  CChannelTree m_tree{ProgramServices()};
  std::shared_ptr<CDigitalItem> m_news;
};

TEST_F(ChannelTreeTest, RootsAreMadeOnceWithTheirTextsAndPictures) {
  CTreeNode* digital = m_tree.NewDigitalRootHidden();
  ASSERT_NE(digital, nullptr);
  // A second request must hand back the same node, since callers use this method both to make the
  // root and to find it.
  EXPECT_EQ(m_tree.NewDigitalRootHidden(), digital);
  m_tree.NewPlayRootHidden();
  m_tree.NewAnalogRootHidden();
  ASSERT_EQ(m_tree.Hidden().Roots().size(), 3u);
  // The hidden roots keep the order in which they were made, digital, play, analog, which is why
  // the play root is expected at index 1 and the analog root at index 2.
  EXPECT_EQ(digital->item->GetName(), "Digital TV");
  EXPECT_EQ(digital->item->GetImage(), BMP_ROOT_DIGITAL);
  EXPECT_EQ(m_tree.Hidden().Roots()[1]->item->GetName(), "Play files");
  EXPECT_EQ(m_tree.Hidden().Roots()[2]->item->GetImage(), BMP_ROOT_ANALOG);
  EXPECT_EQ(m_tree.GetHiddenRoot(ITEM_NETWORK), nullptr);
  // Renaming puts the text from the string table back over whatever name the root carries.
  digital->item->SetName("old");
  m_tree.RenameRootHidden(ITEM_DIGITAL);
  EXPECT_EQ(digital->item->GetName(), "Digital TV");
  testing_support::TraceCapture trace;
  // SetUp has already set the tree up, so this second call has to refuse and say so in the trace.
  EXPECT_FALSE(m_tree.InitTreeCtrl());
  EXPECT_TRUE(trace.Contains("Tree always initialized"));
}

TEST_F(ChannelTreeTest, ProviderNodesShowByTheSortSetting) {
  BuildSample();
  // With 0 and 2 the provider level disappears and the services of both providers are sorted
  // together, so Music from Provider B comes before News. With 1 each service stays below its
  // provider.
  const std::pair<int, const char*> cases[] = {
      {0, "Digital TV(Music,News,Sport),Analog TV,Video inputs,Play files"},
      {1, "Digital TV(Provider A(News,Sport),Provider B(Music)),Analog TV,Video inputs,Play files"},
      {2, "Digital TV(Music,News,Sport),Analog TV,Video inputs,Play files"},
  };
  for (auto [sortList, expected] : cases) {
    glbSettings->SortList = sortList;
    Rebuild();
    EXPECT_EQ(Describe(m_tree.Visible()), expected) << sortList;
  }
}

TEST_F(ChannelTreeTest, LayerFlagsHideOnlyDigitalServicesOfOtherLayers) {
  // The three services differ in what the layer flags look at. High H sits exactly on 11700000 and
  // Low H one unit below it with the same polarisation, which pins the band edge; Cable has
  // another network type.
  CTreeNode* digital = m_tree.NewDigitalRootHidden();
  ServiceSpec high{"High H", BMP_DIGITAL_TV, 1};
  high.frequency = 11700000;
  ServiceSpec low{"Low H", BMP_DIGITAL_RADIO, 2};
  low.frequency = 11699999;
  ServiceSpec cable{"Cable", BMP_DIGITAL_TV, 3};
  cable.networkType = 2;
  cable.frequency = 346000;
  for (const ServiceSpec& spec : {high, low, cable}) m_tree.InsertHidden(digital, MakeService(spec));
  CTreeNode* network = m_tree.NewRootHidden(ITEM_NETWORK);
  auto stream = std::make_shared<CNetworkItem>();
  stream->SetName("Stream");
  m_tree.InsertHidden(network, stream);
  m_tree.InsertHidden(m_tree.NewPlayRootHidden(),
                      std::make_shared<CPlayItem>(BMP_PLAY_FILE, "Clip", "/v/clip.ts", TRUE, TRUE));
  // With only layer 1 on and ShowNetwork off, High H alone is left of the digital services, and
  // the stream is gone while its root stays. The play file is untouched by these flags.
  glbSettings->m_bLayer1 = 1;
  glbSettings->m_bLayer2 = glbSettings->m_bLayer3 = glbSettings->m_bLayer4 = 0;
  glbSettings->ShowNetwork = 0;
  Rebuild();
  EXPECT_EQ(Describe(m_tree.Visible()), "Digital TV(High H),Network,Play files(Clip)");
  // The layer flags are still as set above, yet with ShowNetwork on Low H and Cable appear as well
  // as the stream.
  glbSettings->ShowNetwork = 1;
  Rebuild();
  EXPECT_EQ(Describe(m_tree.Visible()), "Digital TV(Cable,High H,Low H),Network(Stream),Play files(Clip)");
}

TEST_F(ChannelTreeTest, EmptyMainRootsGoUnlessTheyShouldShow) {
  // Without an analog receiver part, the empty analog and video input roots may be dropped. The
  // play root is just as empty but stays in both results.
  AddReceiver(false);  // no analog part
  BuildSample();
  glbSettings->ShowEmptyMainNodes = 0;
  Rebuild();
  EXPECT_EQ(Describe(m_tree.Visible()),
            "Digital TV(Provider A(News,Sport),Provider B(Music)),Play files");
  glbSettings->ShowEmptyMainNodes = 1;
  Rebuild();
  EXPECT_EQ(Describe(m_tree.Visible()),
            "Digital TV(Provider A(News,Sport),Provider B(Music)),Analog TV,Video inputs,Play files");
}

TEST_F(ChannelTreeTest, AGraphsRefreshShowsAnalogChannelsOnlyWhenAllowed) {
  AddReceiver(true);
  BuildSample();
  // The channel is in the hidden tree for both refreshes, so the argument of RefreshVisibleTree
  // alone decides whether it shows.
  auto channel = std::make_shared<CAnalogItem>();
  channel->SetName("Channel 5");
  channel->SetChannel(5);
  m_tree.InsertHidden(m_tree.NewAnalogRootHidden(), channel);
  m_tree.RefreshVisibleTree(FALSE);
  EXPECT_EQ(Describe(m_tree.Visible()).find("Channel 5"), std::string::npos);
  m_tree.RefreshVisibleTree(TRUE);
  EXPECT_NE(Describe(m_tree.Visible()).find("Analog TV(Channel 5)"), std::string::npos)
      << Describe(m_tree.Visible());
  CChannelTree notSetUp{ProgramServices()};  // before the tree is set up: nothing
  notSetUp.RefreshVisibleTree(TRUE);
  EXPECT_EQ(notSetUp.Visible().rowCount(), 0);
}

TEST_F(ChannelTreeTest, ProvidersEmptiedByTheFilterAreRemoved) {
  BuildSample();
  // Provider B holds nothing but the radio service Music. Once that is filtered out the provider
  // has no children and goes too, while the empty main roots stay.
  glbSettings->ShowRadio = 0;
  Rebuild();
  EXPECT_EQ(Describe(m_tree.Visible()),
            "Digital TV(Provider A(News,Sport)),Analog TV,Video inputs,Play files");
}

TEST_F(ChannelTreeTest, FavouritesOnlyShowsNumberedFavouritesInTheirOrder) {
  BuildSample();
  CTreeNode* digital = m_tree.GetNodeHidden(ITEM_DIGITAL);
  // The last value in the braces is the favourite ID, 4; the ones before it mostly repeat the
  // defaults of ServiceSpec and are needed only to reach it.
  m_tree.InsertHidden(digital, MakeService({"Zebra", BMP_DIGITAL_TV, 7, 1, 11836000, 1, 0, 0, 4}));
  // IDs 4, 5 and 6 are shown as 001, 002 and 003. Zebra therefore comes first, against the
  // alphabet, and Sport and Music stand directly below the root without their providers. News
  // still has ID 1 and is left out.
  m_tree.FindHiddenNodeByName(digital, "Sport")->item->SetFavoriteID(5);
  m_tree.FindHiddenNodeByName(digital, "Music")->item->SetFavoriteID(6);
  glbSettings->ShowHeart = 1;
  Rebuild();
  EXPECT_EQ(Describe(m_tree.Visible()), "Digital TV(001 Zebra,002 Sport,003 Music),Play files");
}

TEST_F(ChannelTreeTest, VisibleNodesCarryTheItemsLookAndTakeNewTexts) {
  BuildSample();
  // The numbered favourite gets bold type and the favourite colour; Sport has neither and serves
  // as the plain case.
  m_news->SetFavoriteID(4);
  // The lowest byte is red, so 0x00563412 becomes QColor(0x12, 0x34, 0x56) and 0x00ABCDEF becomes
  // QColor(0xEF, 0xCD, 0xAB). Colours with three different bytes would expose a swap of red and
  // blue.
  glbSettings->ColorTreeText = 0x00563412;      // 0x00BBGGRR
  glbSettings->ColorTreeFavorite = 0x00ABCDEF;
  Rebuild();
  QStandardItemModel& model = m_tree.Visible();
  const QModelIndex news = m_tree.FindVisibleByName(m_tree.GetRootNode(), "News");
  const QModelIndex sport = m_tree.FindVisibleByName(m_tree.GetRootNode(), "Sport");
  ASSERT_TRUE(news.isValid() && sport.isValid());
  struct Look {
    QModelIndex index;
    bool bold;
    QColor color;
  };
  for (const Look& look : {Look{news, true, QColor(0xEF, 0xCD, 0xAB)}, Look{sport, false, QColor(0x12, 0x34, 0x56)}}) {
    const std::string name = Text(look.index);
    // As a view asks: several roles at once.
    std::array<QModelRoleData, 5> roles = {QModelRoleData(Qt::DisplayRole), QModelRoleData(Qt::FontRole),
                                           QModelRoleData(Qt::ForegroundRole),
                                           QModelRoleData(Qt::DecorationRole), QModelRoleData(Qt::EditRole)};
    // The answers must agree with those of single data() calls, since a view may use either way to
    // read a node.
    model.multiData(look.index, roles);
    EXPECT_EQ(roles[0].data().toString().toStdString(), name);
    EXPECT_EQ(roles[1].data().value<QFont>().bold(), look.bold) << name;
    // A plain node has no font of its own: the role is invalid, and the value read through roles
    // above is then a default QFont, which is not bold.
    EXPECT_EQ(look.index.data(Qt::FontRole).isValid(), look.bold) << name;
    EXPECT_EQ(roles[2].data().value<QBrush>().color(), look.color) << name;
    EXPECT_FALSE(roles[3].data().value<QIcon>().isNull()) << name;
    EXPECT_EQ(roles[4].data().toString().toStdString(), name);
    const Qt::ItemFlags flags = model.flags(look.index);
    EXPECT_TRUE(flags.testFlag(Qt::ItemIsSelectable) && flags.testFlag(Qt::ItemIsEnabled)) << name;
    EXPECT_FALSE(flags.testFlag(Qt::ItemIsEditable)) << name;
  }
  // A new text is shown and reported; other roles are kept as set.
  int changed = 0;
  // Each successful setData is expected to raise exactly one dataChanged, so the text and the tool
  // tip together count to 2.
  QObject::connect(&model, &QStandardItemModel::dataChanged, [&] { ++changed; });
  EXPECT_TRUE(model.setData(sport, "Sport 2"));
  EXPECT_TRUE(model.setData(sport, "tip", Qt::ToolTipRole));
  EXPECT_EQ(Text(sport), "Sport 2");
  EXPECT_EQ(sport.data(Qt::ToolTipRole).toString(), "tip");
  EXPECT_EQ(changed, 2);
}

TEST_F(ChannelTreeTest, TheLastPlayedServiceIsSelectedAfterARebuild) {
  BuildSample();
  // The key is looked up during the rebuild. A key that matches nothing leaves the selection on
  // the first root instead of on no node.
  glbSettings->LastProg = m_news->GetKey();
  Rebuild();
  EXPECT_EQ(Text(m_tree.GetCurrSelItem()), "News");
  glbSettings->LastProg = "no such key";
  Rebuild();
  EXPECT_EQ(Text(m_tree.GetCurrSelItem()), "Digital TV");
}

TEST_F(ChannelTreeTest, StepsWrapAroundAndSkipCollapsedNodes) {
  BuildSample();
  // Without provider nodes the digital root has the children Music, News and Sport, which makes
  // the steps below easy to follow.
  glbSettings->SortList = 0;
  Rebuild();
  // Collapsed digital root: the next node is the analog root.
  m_tree.Select(m_tree.GetRootNode());
  ASSERT_TRUE(m_tree.SelNextVisibleItem());
  EXPECT_EQ(Text(m_tree.GetCurrSelItem()), "Analog TV");
  // This selects the digital root again and opens it, so the next step goes down to its first
  // child instead of on to the analog root.
  Expand("Digital TV");
  EXPECT_TRUE(m_tree.SelNextVisibleItem());
  EXPECT_EQ(Text(m_tree.GetCurrSelItem()), "Music");
  // From the first node back to the last visible one, and from there on to the first root.
  m_tree.Select(m_tree.GetRootNode());
  EXPECT_TRUE(m_tree.SelPrevVisibleItem());
  EXPECT_EQ(Text(m_tree.GetCurrSelItem()), "Play files");
  EXPECT_TRUE(m_tree.SelNextVisibleItem());
  EXPECT_EQ(Text(m_tree.GetCurrSelItem()), "Digital TV");
  // Back from a root into the expanded root before it.
  m_tree.Select(m_tree.GetNodeVisible(ITEM_ANALOG));
  EXPECT_TRUE(m_tree.SelPrevVisibleItem());
  EXPECT_EQ(Text(m_tree.GetCurrSelItem()), "Sport");
  EXPECT_TRUE(m_tree.SelPrevVisibleItem());
  EXPECT_EQ(Text(m_tree.GetCurrSelItem()), "News");
}

TEST_F(ChannelTreeTest, CollapseAndToggleActOnTheParentOfALeaf) {
  BuildSample();
  glbSettings->SortList = 0;
  Rebuild();
  Expand("Digital TV");
  m_tree.Select(m_tree.FindVisibleByName(m_tree.GetRootNode(), "News"));
  // A leaf cannot be collapsed itself, so its parent is, and the selection moves up to that
  // parent.
  EXPECT_TRUE(m_tree.CollapseVisibleItem());
  EXPECT_EQ(Text(m_tree.GetCurrSelItem()), "Digital TV");
  // The state is kept in the shared item, 1 for collapsed and 2 for expanded, not just in the
  // visible node. That is how it can be read through the hidden tree here.
  EXPECT_EQ(m_tree.GetNodeHidden(ITEM_DIGITAL)->item->GetExpandState(), 1);
  EXPECT_TRUE(m_tree.ToggleVisibleItem());
  EXPECT_EQ(m_tree.GetNodeHidden(ITEM_DIGITAL)->item->GetExpandState(), 2);
  // The analog root has no children and no parent to fall back on, so the toggle has nothing to
  // act on and fails with a trace line.
  m_tree.Select(m_tree.GetNodeVisible(ITEM_ANALOG));
  EXPECT_TRUE(m_tree.IsCurrSelEmptyRoot());
  testing_support::TraceCapture trace;
  EXPECT_FALSE(m_tree.ToggleVisibleItem());
  EXPECT_TRUE(trace.Contains("Info: ToggleVisibleItem failed!"));
}

TEST_F(ChannelTreeTest, TheNextPlayItemSkipsFolders) {
  // The play root ends up with folder A holding a1, an empty folder B, and the file c beside them.
  CTreeNode* play = m_tree.NewPlayRootHidden();
  CTreeNode* folder = m_tree.InsertHidden(play, std::make_shared<CPlayItem>(BMP_FOLDER, "A", nullptr, FALSE, FALSE));
  m_tree.InsertHidden(folder, std::make_shared<CPlayItem>(BMP_PLAY_FILE, "a1", "/v/a1.ts", TRUE, TRUE));
  m_tree.InsertHidden(play, std::make_shared<CPlayItem>(BMP_FOLDER, "B", nullptr, FALSE, FALSE));
  m_tree.InsertHidden(play, std::make_shared<CPlayItem>(BMP_PLAY_FILE, "c", "/v/c.ts", TRUE, TRUE));
  // The expand states are set on the hidden items before the rebuild, so the visible tree starts
  // with both nodes open.
  folder->item->SetExpandState(2);
  play->item->SetExpandState(2);
  Rebuild();
  const QModelIndex a1 = m_tree.FindVisibleByKey("/v/a1.ts");
  ASSERT_TRUE(a1.isValid());
  // From a1, the last file in A, the search has to leave the folder, pass over B and stop at c.
  EXPECT_TRUE(m_tree.SelNextPlayItem(a1));
  EXPECT_EQ(Text(m_tree.GetCurrSelItem()), "c");
  // Nothing playable follows c. The call reports that with FALSE and puts the selection on the
  // play root.
  EXPECT_FALSE(m_tree.SelNextPlayItem(m_tree.GetCurrSelItem()));
  EXPECT_EQ(Text(m_tree.GetCurrSelItem()), "Play files");
}

TEST_F(ChannelTreeTest, DeleteTakesAProviderWithItsServicesFromBothTrees) {
  BuildSample();
  Rebuild();
  const size_t before = m_tree.Hidden().Count();
  m_tree.Select(m_tree.FindVisibleByName(m_tree.GetRootNode(), "Provider A"));
  EXPECT_TRUE(m_tree.DeleteSelected());
  // Three nodes go: Provider A, News and Sport. The count is taken relative to the value before,
  // so it does not depend on the rest of the sample.
  EXPECT_EQ(m_tree.Hidden().Count(), before - 3);
  EXPECT_EQ(m_tree.FindTreeItemByKey(IBDATreeView::TREE_HIDDEN, m_news->GetKey()), nullptr);
  EXPECT_EQ(Describe(m_tree.Visible()),
            "Digital TV(Provider B(Music)),Analog TV,Video inputs,Play files");
}

TEST_F(ChannelTreeTest, RootsCannotBeDeleted) {
  BuildSample();
  Rebuild();
  m_tree.Select(m_tree.GetRootNode());
  // The refusal must leave both trees whole, so the root is looked up in the hidden and in the
  // visible one.
  EXPECT_FALSE(m_tree.DeleteSelected());
  EXPECT_NE(m_tree.GetNodeHidden(ITEM_DIGITAL), nullptr);
  EXPECT_TRUE(m_tree.GetNodeVisible(ITEM_DIGITAL).isValid());
}

TEST_F(ChannelTreeTest, CurrentAndPreviousGoEmptyWithTheirNodes) {
  BuildSample();
  Rebuild();
  // Each SetCurrItem makes the selected node current and moves the former current one to previous.
  // After News and then Music, News is previous and Music is current.
  m_tree.Select(m_tree.FindVisibleByKey(m_news->GetKey()));
  m_tree.SetCurrItem();
  m_tree.Select(m_tree.FindVisibleByName(m_tree.GetRootNode(), "Music"));
  m_tree.SetCurrItem();
  EXPECT_EQ(m_tree.GetLastTreeItem(), m_news.get());
  EXPECT_EQ(m_tree.GetCurrTreeItem()->GetName(), "Music");
  // The current item deleted while selected.
  EXPECT_TRUE(m_tree.DeleteSelected());
  EXPECT_EQ(m_tree.GetCurrTreeItem(), nullptr);
  // The previous item deleted: the step back finds nothing instead of a dead node.
  m_tree.Select(m_tree.FindVisibleByKey(m_news->GetKey()));
  EXPECT_TRUE(m_tree.DeleteSelected());
  EXPECT_EQ(m_tree.GetLastTreeItem(), nullptr);
  testing_support::TraceCapture trace;
  EXPECT_FALSE(m_tree.SelLastVisibleItem());
  EXPECT_TRUE(trace.Contains("Info: SelLastVisibleItem failed!"));
}

TEST_F(ChannelTreeTest, AnItemLivesWhileAVisibleNodeStillShowsIt) {
  BuildSample();
  Rebuild();
  // The weak pointer watches the item without owning it. Once m_news is reset, the nodes of the
  // two trees are its remaining owners, so expired() tells exactly when the last node has let go.
  std::weak_ptr<CDigitalItem> news = m_news;
  m_news.reset();
  // Removed from the hidden tree only (as a rescan does): the visible node still shows it.
  ASSERT_TRUE(m_tree.DelTreeItemHidden(news.lock().get()));
  EXPECT_FALSE(news.expired());
  const QModelIndex shown = m_tree.FindVisibleByName(m_tree.GetRootNode(), "News");
  ASSERT_TRUE(shown.isValid());
  EXPECT_EQ(CChannelTree::GetTreeItem(shown)->GetName(), "News");
  // The new visible tree is built from the hidden one, which no longer has News, so the old
  // visible node goes and the last owner with it.
  Rebuild();
  EXPECT_TRUE(news.expired());
}

TEST_F(ChannelTreeTest, SearchByKeyAndFavouriteNumber) {
  BuildSample();
  // With TV services filtered out, News exists in the hidden tree only. The same key must then be
  // found in one tree and not in the other, and selecting by key must fail because it works on
  // visible nodes.
  glbSettings->ShowTV = 0;
  Rebuild();
  const std::string key = m_news->GetKey();
  EXPECT_EQ(m_tree.FindTreeItemByKey(IBDATreeView::TREE_HIDDEN, key), m_news.get());
  EXPECT_EQ(m_tree.FindTreeItemByKey(IBDATreeView::TREE_VISIBLE, key), nullptr);
  EXPECT_FALSE(m_tree.SelectItemByKey(key));
  testing_support::TraceCapture trace;
  // 2 is neither of the two tree kinds; the search answers null and leaves a trace line.
  EXPECT_EQ(m_tree.FindTreeItemByKey(2, key), nullptr);
  EXPECT_TRUE(trace.Contains("Info: Unknown TYPE_TREE!"));
  glbSettings->ShowTV = 1;
  Rebuild();
  EXPECT_EQ(m_tree.FindTreeItemByKey(IBDATreeView::TREE_VISIBLE, key), m_news.get());
  EXPECT_TRUE(m_tree.SelectItemByKey(key));
  EXPECT_EQ(m_tree.GetCurrSelTreeItem(), m_news.get());
  // The ID is changed after the rebuild and is still found in the visible tree, because both trees
  // refer to the same item.
  m_news->SetFavoriteID(9);
  EXPECT_EQ(m_tree.FindHiddenByFavoriteID(ITEM_DIGITAL, 9)->item.get(), m_news.get());
  EXPECT_EQ(CChannelTree::GetTreeItem(m_tree.FindVisibleByFavoriteID(ITEM_DIGITAL, 9)), m_news.get());
  // The search stays below the root of the given kind, so a digital favourite is not found under
  // the analog root.
  EXPECT_EQ(m_tree.FindHiddenByFavoriteID(ITEM_ANALOG, 9), nullptr);
  EXPECT_EQ(m_tree.HasDigitalItems(), 1);
}

TEST_F(ChannelTreeTest, TheLastProgramGoesToTheMainWindowToBePlayed) {
  BuildSample();
  Rebuild();
  // The key is set only after the rebuild, so the rebuild has not already selected News and the
  // call below makes a real selection change.
  glbSettings->LastProg = m_news->GetKey();
  // The rebuild may have sent commands of its own; clearing them leaves only those of
  // SelLastProgram to compare.
  m_frame.m_sentCommands.clear();
  EXPECT_TRUE(m_tree.SelLastProgram());
  EXPECT_EQ(m_tree.GetCurrSelTreeItem(), m_news.get());
  ASSERT_EQ(m_frame.m_tunedItems.size(), 1u);
  EXPECT_EQ(m_frame.m_tunedItems[0].second, m_news.get());
  // The selection change asked for the delayed OSD.
  EXPECT_EQ(m_frame.m_sentCommands, std::vector<uint64_t>{CMD_OSDDELAYED});
  glbSettings->LastProg = "none";
  // An unknown key hands nothing to the main window, so the count of tuned items stays at the 1
  // from the first call.
  EXPECT_FALSE(m_tree.SelLastProgram());
  EXPECT_EQ(m_frame.m_tunedItems.size(), 1u);
}

TEST_F(ChannelTreeTest, SiblingsSortWithoutRegardToCase) {
  CTreeNode* digital = m_tree.NewDigitalRootHidden();
  // The names go in unsorted and in mixed case. A plain byte comparison would give "Beta Delta
  // alpha charlie", so the expected order proves that case is ignored.
  for (const char* name : {"charlie", "Beta", "alpha", "Delta"})
    m_tree.InsertHidden(digital, MakeService({name}));
  std::string order;
  for (const auto& child : digital->children) order += child->item->GetName() + " ";
  EXPECT_EQ(order, "alpha Beta charlie Delta ");
}

TEST_F(ChannelTreeTest, ListRowsAndGuideFavouriteMarks) {
  BuildSample();
  ITreeItem* root = m_tree.GetHiddenRoot(ITEM_DIGITAL);
  // Only News is listed, so the marking has to set it to 1 and leave Provider A at 0.
  glbSettings->m_arrEpgFavorites = {m_news->GetKey()};
  m_tree.MarkEPGFavorites(root);
  EXPECT_EQ(m_news->GetEPGFavorite(), 1);
  EXPECT_EQ(m_tree.FindHiddenNodeByName(m_tree.GetNodeHidden(ITEM_DIGITAL), "Provider A")->item->GetEPGFavorite(), 0);

  // Joins the row texts in list order, each followed by a semicolon, and checks that the fill
  // succeeds. The filter is taken by value, so each call works with the state it has at that
  // moment.
  auto names = [&](IBDATreeView::ListFilter filter) {
    std::vector<TreeListRow> rows;
    EXPECT_TRUE(m_tree.FillListWithItems(root, rows, filter));
    std::string text;
    for (const TreeListRow& row : rows) text += row.text + ";";
    return text;
  };
  IBDATreeView::ListFilter filter = CChannelTree::MakeSettingsFilter();
  // The rows follow the hidden tree, Provider A's services before Provider B's, which is why Music
  // comes last. The provider folders themselves give no rows.
  EXPECT_EQ(names(filter), "News;Sport;Music;");
  filter[FILTER_NO_EPG_FAVORITES] = 1;
  EXPECT_EQ(names(filter), "Sport;Music;");
  // Favourite ID 4 is shown with the number 001, as in the visible tree. The guide filter has to
  // be switched off again first, since News is still marked and would be left out.
  m_news->SetFavoriteID(4);
  filter[FILTER_NO_EPG_FAVORITES] = 0;
  filter[FILTER_FAVORITES] = 1;
  EXPECT_EQ(names(filter), "001 News;");
  std::vector<TreeListRow> rows;
  // Without a root there is nothing to list, and the call answers FALSE.
  EXPECT_FALSE(m_tree.FillListWithItems(nullptr, rows, filter));
  // The mark is cleared again when the key is no favourite any more.
  glbSettings->m_arrEpgFavorites.clear();
  // Marking goes over the items again and also resets marks, so it has to be repeated after the
  // list of keys changes.
  m_tree.MarkEPGFavorites(root);
  EXPECT_EQ(m_news->GetEPGFavorite(), 0);
}

TEST_F(ChannelTreeTest, VideoInputsAreAddedOnce) {
  // The value 3 makes both inputs available, Composite and S-Video.
  glbSettings->VideoInput = 3;
  CInputItemList inputs(m_tree);
  inputs.AddInputItems();
  // The second call must find the existing items; otherwise the root would hold four children
  // instead of 2.
  inputs.AddInputItems();
  CTreeNode* root = m_tree.GetNodeHidden(ITEM_INPUT);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_EQ(root->children[0]->item->GetName(), "Composite");
  EXPECT_EQ(root->children[1]->item->GetName(), "S-Video");
  // The node holds the base item type, so the cast is needed to reach the input kind.
  EXPECT_EQ(static_cast<CInputItem&>(*root->children[1]->item).GetInputKind(), CInputItem::KIND_SVIDEO);
}

TEST_F(ChannelTreeTest, FavouriteMediaFoldersAreMarked) {
  CTreeNode* play = m_tree.NewPlayRootHidden();
  // Both folders get a file and are inserted in alphabetical order, so index 0 below is the audio
  // folder and index 1 the video folder.
  for (const char* name : {"My Audio", "My Video"}) {
    CTreeNode* folder = m_tree.InsertHidden(play, std::make_shared<CPlayItem>(BMP_FOLDER, name, nullptr, FALSE, FALSE));
    m_tree.InsertHidden(folder, std::make_shared<CPlayItem>(BMP_PLAY_FILE, "x", "/x", TRUE, TRUE));
  }
  // The two settings differ on purpose, so a mix-up of the folders would fail both checks.
  glbSettings->FavoriteNodeAudio = 1;
  glbSettings->FavoriteNodeVideo = 0;
  m_tree.InitFavoriteNodes();
  EXPECT_TRUE(play->children[0]->item->IsFavorite());
  EXPECT_FALSE(play->children[1]->item->IsFavorite());
}

// A refresh keeps the visible tree (its nodes, the current item) only when the scrambled rule is
// all that changed and it changes nothing: no service is scrambled, and the hidden tree, the
// settings the build reads and the visible tree are as the last build left them. Anything else
// builds again and shows what a whole build shows.
TEST_F(ChannelTreeTest, ARefreshKeepsTheTreeOnlyWhenTheScrambledRuleChangesNothing) {
  // One row of the table: what is added to the sample before the first refresh, what changes
  // between the two refreshes, and whether the second one may keep the nodes.
  struct Case {
    const char* what;
    std::function<void()> beforeBuild;
    std::function<void()> afterBuild;
    int showKey;  // the scrambled rule of the refresh
    bool kept;
  };
  const auto none = [] {};
  // Adds a scrambled service below Provider B. It has to run after BuildSample, which makes that
  // provider.
  const auto scrambledWeather = [this] {
    ServiceSpec weather{"Weather", BMP_DIGITAL_TV, 7};
    weather.scrambled = 1;
    m_tree.InsertHidden(m_tree.FindTreeNodeByName(m_tree.NewDigitalRootHidden(), "Provider B"),
                          MakeService(weather));
  };
  // The rule is -1 at the first refresh, so 1 and 0 are both changes of the rule and -1 is none.
  // The rows that expect a rebuild each add one reason for it; the row with -1 is rebuilt although
  // nothing at all has changed.
  const Case cases[] = {
      {"scrambled services turned on, none in the list", none, none, 1, true},
      {"scrambled services turned off, none in the list", none, none, 0, true},
      {"the same record again", none, none, -1, false},
      {"a scrambled service in the list", scrambledWeather, none, 1, false},
      {"a service added since the build",
       none,
       [this] {
         m_tree.InsertHidden(m_tree.NewDigitalRootHidden(), MakeService({"Late", BMP_DIGITAL_TV, 8}));
       },
       1, false},
      {"a service hidden as scrambled at the build is in the clear now", scrambledWeather,
       [this] {
         CTreeNode* node = m_tree.FindHiddenNodeByName(m_tree.NewDigitalRootHidden(), "Weather");
         // The record is changed in place, without a call to the tree, so the refresh has to
         // notice it by looking at the services themselves.
         static_cast<CDigitalItem&>(*node->item).GetRecord().m_dwScrambled = 0;
       },
       0, false},
      {"a service scrambled since the build",
       none, [this] { m_news->GetRecord().m_dwScrambled = 1; }, 0, false},
      {"provider nodes turned off since the build",
       none, [] { glbSettings->SortList = 0; }, 1, false},
      {"a visible root deleted since the build",
       none, [this] { m_tree.DeleteRootVisible(ITEM_PLAY); }, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CChannelTree& tree = m_tree;
    // The cases share one tree, so the hidden items and the two settings that the rows depend on
    // are put back first. BuildSample then makes a new News item and replaces m_news.
    tree.Hidden().Clear();
    glbSettings->SortList = 1;
    glbSettings->ShowKey = -1;  // not chosen yet, as at a first start
    BuildSample();
    c.beforeBuild();
    tree.RefreshVisibleTree(FALSE);
    // A persistent index follows its node and becomes invalid once the node is removed. It
    // therefore tells a kept tree from a rebuilt one even when both look the same as text.
    const QPersistentModelIndex news = tree.FindVisibleByItem(m_news.get());
    ASSERT_TRUE(news.isValid());
    tree.SetCurrItem(news);
    const std::string before = Describe(tree.Visible());

    c.afterBuild();
    glbSettings->ShowKey = c.showKey;
    tree.RefreshVisibleTree(FALSE);
    const std::string refreshed = Describe(tree.Visible());
    EXPECT_EQ(news.isValid(), c.kept);
    // The current item is tied to its visible node, so a rebuild empties it although News itself
    // may still be in the list.
    EXPECT_EQ(tree.GetCurrTreeItem(), c.kept ? m_news.get() : nullptr);
    if (c.kept) {
      EXPECT_EQ(refreshed, before);
    }
    // Whatever the refresh decided, its result must equal that of an unconditional build with the
    // same settings. This catches a tree that was kept when it should not have been.
    tree.CopyAllTreeItems(CChannelTree::MakeSettingsFilter(), FALSE);
    EXPECT_EQ(refreshed, Describe(tree.Visible())) << "a whole build";
  }
}

// A scrambled service comes and goes with the scrambled rule, in its place, and its channel
// number finds it only while it is shown.
TEST_F(ChannelTreeTest, TheScrambledRuleShowsAndHidesAScrambledServiceAndItsNumber) {
  glbSettings->SortList = 1;
  glbSettings->ShowKey = -1;
  BuildSample();
  ServiceSpec weather{"Weather", BMP_DIGITAL_TV, 7};
  weather.scrambled = 1;
  // A favourite ID in the numbered range, so the service can be looked up by number below.
  weather.favoriteId = FAVORITE_FIRST + 7;
  auto item = MakeService(weather);
  m_tree.InsertHidden(m_tree.FindTreeNodeByName(m_tree.NewDigitalRootHidden(), "Provider B"), item);
  const std::string hidden = "Digital TV(Provider A(News,Sport),Provider B(Music))";
  const std::string shown = "Digital TV(Provider A(News,Sport),Provider B(Music,Weather))";
  // Both -1 and 0 hide the service. Going to 1 twice checks that it comes back to the same place
  // after it was hidden, not only on its first showing.
  const std::pair<int, std::string> steps[] = {{-1, hidden}, {1, shown}, {0, hidden}, {1, shown}};
  for (const auto& [showKey, expected] : steps) {
    SCOPED_TRACE(showKey);
    glbSettings->ShowKey = showKey;
    m_tree.RefreshVisibleTree(FALSE);
    // Only the digital part is compared; the roots behind it are cut off. The two texts still
    // cannot be confused, as after "Music" one goes on with a bracket and the other with a comma.
    EXPECT_EQ(Describe(m_tree.Visible()).substr(0, expected.size()), expected);
    const QModelIndex byNumber = m_tree.FindVisibleByFavoriteID(ITEM_DIGITAL, weather.favoriteId);
    // While the service is hidden the lookup gives an invalid index, for which GetTreeItem has to
    // return null.
    EXPECT_EQ(CChannelTree::GetTreeItem(byNumber), showKey == 1 ? item.get() : nullptr);
  }
}

}  // namespace
}  // namespace channels_test
