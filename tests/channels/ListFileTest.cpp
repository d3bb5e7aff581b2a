// The channel list file: the layout byte for byte, round trips, and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "channels/AnalogItem.h"
#include "channels/InputItem.h"
#include "channels/InputItemList.h"
#include "channels/PlayItem.h"
#include "settings/BDASettings.h"
#include "tests/channels/ChannelTestSupport.h"
#include "tests/common/TraceCapture.h"

namespace channels_test {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  // Binary mode makes the comparisons exact. A file that does not exist gives an empty vector,
  // which fails against any expected content.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  // An existing file is replaced whole, and the temporary stream closes at the end of the
  // statement, so the bytes are on disk before a test loads them.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              std::streamsize(bytes.size()));
}

// The hidden tree as text: "Name(Child,Child),Name".
std::string DescribeHidden(const CItemTree::NodeList& list) {
  std::string text;
  for (const auto& node : list) {
    if (!text.empty()) text += ",";
    text += node->item->GetName();
    // Children appear in their stored order, so comparing this text checks sorting as well as
    // nesting. A node without children gets no brackets.
    if (node->HasChildren()) text += "(" + DescribeHidden(node->children) + ")";
  }
  return text;
}

// Most tests write m_file from m_tree or from bytes they have altered, then load it into a fresh
// CChannelTree, so nothing left in m_tree can hide a reading error. Damaged lists are also
// reported through glbSettings, which all tests of the process share.
class ListFileTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    m_tree.InitTreeCtrl();
    // What earlier tests of the process left to tell.
    glbSettings->TakeDamagedLists();
  }
  // Digital TV > P1 > S1, S2; P2 > S3; Analog TV.
  void BuildSevenNodes(CChannelTree& tree) {
    // Written parent first, the order is Digital TV, P1, S1, S2, P2, S3, Analog TV. The flag
    // table, the byte offsets and the node counts in the tests below depend on this order and on
    // there being seven nodes.
    CTreeNode* digital = tree.NewDigitalRootHidden();
    CTreeNode* p1 = tree.InsertHidden(digital, MakeService({"P1", BMP_FOLDER, 0}));
    tree.InsertHidden(p1, MakeService({"S1", BMP_DIGITAL_TV, 1}));
    tree.InsertHidden(p1, MakeService({"S2", BMP_DIGITAL_RADIO, 2}));
    CTreeNode* p2 = tree.InsertHidden(digital, MakeService({"P2", BMP_FOLDER, 0}));
    tree.InsertHidden(p2, MakeService({"S3", BMP_DIGITAL_TV, 3}));
    tree.NewAnalogRootHidden();
  }

  TestFolder m_temp{"channels-list"};
  const fs::path& m_folder = m_temp.Path();
  std::string m_file = m_temp.File("List_PCI2_S_0_1082.bda");
  CChannelTree m_tree{ProgramServices()};
};

TEST_F(ListFileTest, SevenNodesByteForByte) {
  BuildSevenNodes(m_tree);
  ASSERT_TRUE(m_tree.SaveListFile(m_file));
  const std::vector<uint8_t> bytes = ReadBytes(m_file);
  // The expected file: header, then per node its four values and its item's own body.
  platform::Archive expected;
  // The header takes 8 bytes: the format version and the number of nodes, roots included.
  expected.Write(int32_t(1082));
  expected.Write(int32_t(7));
  // The four values are: has children, is the last of its siblings, is a root, item type. P2 is
  // {1, 1, 0, 1}: it has S3 below it, no sibling after it, is no root and is a digital item.
  const int32_t flags[7][4] = {{1, 0, 1, 1}, {1, 0, 0, 1}, {0, 0, 0, 1}, {0, 1, 0, 1},
                               {1, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 1, 2}};
  int n = 0;
  m_tree.Hidden().Walk([&](CTreeNode* node) {
    for (int32_t value : flags[n]) expected.Write(value);
    // The bodies come from the same Serialize the tree uses, so this comparison proves only the
    // header, the flags and the node order. The spelled-out analog root below checks one body
    // independently.
    node->item->Serialize(expected);
    ++n;
    return true;
  });
  ASSERT_EQ(n, 7);
  EXPECT_EQ(bytes, expected.GetBuffer());
  // The last node spelled out: the analog root's body.
  const std::vector<uint8_t> analog = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0,  // flags
                                       9, 'A', 'n', 'a', 'l', 'o', 'g', ' ', 'T', 'V',    // name
                                       11, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,  // image, expand, favourite
                                       0, 0, 0, 0, 0, 0, 0, 0};              // channel, input
  // The analog root takes 46 bytes: 16 of flags, 10 for the name with its length byte, 12 for
  // image, expand and favourite, and 8 for channel and input. The size check keeps the subtraction
  // below inside the buffer.
  ASSERT_GE(bytes.size(), analog.size());
  EXPECT_TRUE(std::equal(analog.begin(), analog.end(), bytes.end() - std::ptrdiff_t(analog.size())));

  // InitTreeCtrl is not called on this tree; loading alone has to leave it initialised, as checked
  // below.
  CChannelTree loaded{ProgramServices()};
  ASSERT_TRUE(loaded.LoadListFile(m_file));
  EXPECT_EQ(DescribeHidden(loaded.Hidden().Roots()), "Digital TV(P1(S1,S2),P2(S3)),Analog TV");
  EXPECT_TRUE(loaded.IsInitialized());
  auto* s2 = static_cast<CDigitalItem*>(loaded.FindTreeItemByKey(IBDATreeView::TREE_HIDDEN,
                                                                  MakeService({"S2", 1, 2})->GetKey()));
  ASSERT_NE(s2, nullptr);
  EXPECT_EQ(s2->GetImage(), BMP_DIGITAL_RADIO);
  EXPECT_FALSE(s2->HasVideo());
}

TEST_F(ListFileTest, ALevelEndsAfterTheLastSiblingThatHadChildren) {
  // B is the last child of A but has a child itself, so its "last" flag must take effect only
  // after F. F closes B's level, B then closes A's, and C lands beside A. Closing just one level
  // would give "Play files(A(B(F),C))".
  CTreeNode* play = m_tree.NewPlayRootHidden();
  CTreeNode* a = m_tree.InsertHidden(play, std::make_shared<CPlayItem>(BMP_FOLDER, "A", nullptr, FALSE, FALSE));
  CTreeNode* b = m_tree.InsertHidden(a, std::make_shared<CPlayItem>(BMP_FOLDER, "B", nullptr, FALSE, FALSE));
  m_tree.InsertHidden(b, std::make_shared<CPlayItem>(BMP_PLAY_FILE, "F", "/v/f.ts", TRUE, TRUE));
  m_tree.InsertHidden(play, std::make_shared<CPlayItem>(BMP_FOLDER, "C", nullptr, FALSE, FALSE));
  ASSERT_TRUE(m_tree.SaveListFile(m_file));
  CChannelTree loaded{ProgramServices()};
  ASSERT_TRUE(loaded.LoadListFile(m_file));
  EXPECT_EQ(DescribeHidden(loaded.Hidden().Roots()), "Play files(A(B(F)),C)");
}

TEST_F(ListFileTest, ALargeTreeRoundTripsAndChildrenAreSortedOnReading) {
  CTreeNode* digital = m_tree.NewDigitalRootHidden();
  for (int p = 0; p < 3; ++p) {
    CTreeNode* provider = m_tree.InsertHidden(digital, MakeService({"Provider " + std::to_string(p), BMP_FOLDER, 0}));
    for (int s = 0; s < 700; ++s) {
      // The service ids p * 1000 + s + 1 run from 1 to 700, 1001 to 1700 and 2001 to 2700, so no
      // two of the 2100 services share one.
      ServiceSpec spec{"Service " + std::to_string(p) + "-" + std::to_string(s), s % 3 ? 0 : 1,
                       WORD(p * 1000 + s + 1)};
      // Every 50th service gets its own favourite id, from 4 at s = 0 to 17 at s = 650; the others
      // have 1.
      spec.favoriteId = s % 50 == 0 ? 4 + s / 50 : 1;
      auto service = MakeService(spec);
      service->GetRecord().m_pAudioTracks.push_back(std::make_unique<CTypeAudio>());
      service->GetRecord().m_pAudioTracks.back()->m_wPID = WORD(0x100 + s % 64);
      m_tree.InsertHidden(provider, service);
    }
  }
  CTreeNode* analog = m_tree.NewAnalogRootHidden();
  auto channel = std::make_shared<CAnalogItem>();
  channel->SetName("ARD");
  channel->SetChannel(21);
  channel->SetTunerInputValue(CAnalogItem::INPUT_ANTENNA);
  m_tree.InsertHidden(analog, channel);
  m_tree.InsertHidden(m_tree.NewInputRootHidden(), std::make_shared<CInputItem>(BMP_VIDEO_INPUT, "Composite", 2));
  m_tree.InsertHidden(m_tree.NewPlayRootHidden(),
                      std::make_shared<CPlayItem>(BMP_PLAY_FILE, "Clip \u00E9\u65E5", "/v/clip.ts", TRUE, TRUE));
  auto stream = std::make_shared<CNetworkItem>();
  stream->SetName("Stream");
  stream->GetRecord().m_eServiceType = CBdaProgItem::SERVICE_TV;
  m_tree.InsertHidden(m_tree.NewRootHidden(ITEM_NETWORK), stream);
  ASSERT_TRUE(m_tree.SaveListFile(m_file));

  // Reversed children in the file still load in text order.
  for (auto& root : m_tree.Hidden().Roots())
    for (auto& provider : root->children) std::reverse(provider->children.begin(), provider->children.end());
  // Only the services are reversed, since the other roots' children have none below them. m_tree
  // stays reversed from here on, so the sorted reference is m_file, saved before the loop.
  ASSERT_TRUE(m_tree.SaveListFile(m_file + ".reversed"));

  CChannelTree loaded{ProgramServices()};
  ASSERT_TRUE(loaded.LoadListFile(m_file + ".reversed"));
  EXPECT_EQ(loaded.Hidden().Count(), m_tree.Hidden().Count());
  ASSERT_TRUE(loaded.SaveListFile(m_file + ".again"));
  // Equal bytes mean that loading restored the order InsertHidden had made and that no field of
  // any item changed on the way.
  EXPECT_EQ(ReadBytes(m_file + ".again"), ReadBytes(m_file));
  // Channel 21 on the antenna input has the key "T021", with the number padded to three digits. A
  // play file is found by its path instead, as checked below.
  auto* again = dynamic_cast<CAnalogItem*>(loaded.FindTreeItemByKey(IBDATreeView::TREE_HIDDEN, "T021"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetName(), "ARD");
  EXPECT_NE(loaded.FindTreeItemByKey(IBDATreeView::TREE_HIDDEN, "/v/clip.ts"), nullptr);
}

TEST_F(ListFileTest, ALongNameHasTheThreeByteLengthPrefix) {
  CTreeNode* digital = m_tree.NewDigitalRootHidden();
  digital->item->SetName(std::string(300, 'n').c_str());
  ASSERT_TRUE(m_tree.SaveListFile(m_file));
  const std::vector<uint8_t> bytes = ReadBytes(m_file);
  ASSERT_GT(bytes.size(), 27u);
  // The first name starts at 24, after 8 bytes of header and 16 of flags. 300 is 0x012C, stored
  // low byte first behind the marker 0xFF; a short name such as "Analog TV" has a single length
  // byte.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 24, bytes.begin() + 27), (std::vector<uint8_t>{0xFF, 0x2C, 0x01}));
}

TEST_F(ListFileTest, EmptyAndOldListsGiveAnEmptyUsableTree) {
  for (int32_t version : {1082, 1081}) {
    platform::Archive ar;
    ar.Write(version);
    // The old version claims five nodes with none behind the header. Loading still succeeds, so
    // the version must be checked before any node is read.
    ar.Write(int32_t(version == 1082 ? 0 : 5));
    WriteBytes(m_file, ar.GetBuffer());
    CChannelTree loaded{ProgramServices()};
    EXPECT_TRUE(loaded.LoadListFile(m_file)) << version;
    EXPECT_EQ(loaded.Hidden().Count(), 0u);
    EXPECT_TRUE(loaded.IsInitialized());
    EXPECT_NE(loaded.NewDigitalRootHidden(), nullptr);
  }
  // Picked in the settings, an old list would replace the shown channels with nothing.
  EXPECT_EQ(m_tree.ReadListFile(m_file), nullptr);
}

TEST_F(ListFileTest, AnUnknownItemTypeEndsTheReadingAndKeepsWhatCameBefore) {
  CTreeNode* digital = m_tree.NewDigitalRootHidden();
  m_tree.InsertHidden(digital, MakeService({"S1", BMP_DIGITAL_TV, 1}));
  platform::Archive ar;
  m_tree.Serialize(ar);
  std::vector<uint8_t> bytes = ar.GetBuffer();
  // Byte 4 is the low byte of the node count, which was 2 for the digital root and S1.
  bytes[4] = 3;  // one more node follows
  for (int32_t value : {0, 1, 1, 7}) {
    // Each value is appended low byte first. They describe a last root without children and with
    // item type 7; no body follows, so the reader has to stop at the type.
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
  }
  WriteBytes(m_file, bytes);
  testing_support::TraceCapture trace;
  CChannelTree loaded{ProgramServices()};
  // FALSE does not mean an empty tree: the nodes read before the unknown one stay in use, and the
  // file is copied to ".damaged" unchanged.
  EXPECT_FALSE(loaded.LoadListFile(m_file));
  EXPECT_TRUE(trace.Contains("Unknown Type Item"));
  EXPECT_EQ(DescribeHidden(loaded.Hidden().Roots()), "Digital TV(S1)");
  EXPECT_EQ(ReadBytes(m_file + ".damaged"), bytes);
  EXPECT_EQ(loaded.ReadListFile(m_file), nullptr);
}

// Where each node of the tree ends in its file, written node by node with the items' own
// bodies.
std::vector<size_t> NodeEnds(const CChannelTree& tree) {
  platform::Archive ar;
  ar.Write(int32_t(1082));
  ar.Write(int32_t(tree.Hidden().Count()));
  std::vector<size_t> ends;
  tree.Hidden().Walk([&](CTreeNode* node) {
    // Zeros will do for the flags, because only the sizes count here: each node has 16 bytes of
    // them before its body.
    for (int i = 0; i < 4; ++i) ar.Write(int32_t(0));
    node->item->Serialize(ar);
    ends.push_back(ar.GetBuffer().size());
    return true;
  });
  return ends;
}

TEST_F(ListFileTest, TruncatedAndCorruptFilesAreKeptAndTheNodesBeforeTheDamageStay) {
  BuildSevenNodes(m_tree);
  platform::Archive ar;
  m_tree.Serialize(ar);
  const std::vector<uint8_t> good = ar.GetBuffer();
  const std::vector<size_t> ends = NodeEnds(m_tree);
  ASSERT_EQ(ends.size(), 7u);
  // This ties NodeEnds to the real layout; if the two differed, the node counts expected below
  // would be wrong.
  ASSERT_EQ(ends.back(), good.size());
  // The nodes wholly within the first `size` bytes.
  auto within = [&](size_t size) {
    return size_t(std::count_if(ends.begin(), ends.end(), [&](size_t end) { return end <= size; }));
  };
  auto withNameLength = [&] {
    std::vector<uint8_t> bytes = good;
    // The digital root's name: a length far beyond the file.
    const std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    // Removes the length byte and the text: "Digital TV" has 10 characters, so 11 bytes go, from
    // 24 up to but not including 35. The new length is then put in the same place with the flags
    // untouched.
    bytes.erase(bytes.begin() + 24, bytes.begin() + 25 + bytes[24]);
    bytes.insert(bytes.begin() + 24, huge.begin(), huge.end());
    return bytes;
  };
  auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(size)); };
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    // Only nodes with a complete body count. Without its last byte the file loses the whole analog
    // root, which leaves 6; a cut at 20 ends just before the first node's type, which leaves 0.
    size_t nodesRead;
  } cases[] = {
      {"version only", cut(4), 0},
      {"header only", cut(8), 0},
      {"cut in the first node", cut(20), 0},
      {"cut in the middle", cut(good.size() / 2), within(good.size() / 2)},
      {"last byte missing", cut(good.size() - 1), 6},
      {"name length beyond the file", withNameLength(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The copy of the previous case has to go, or this one would be saved under another name.
    fs::remove(m_file + ".damaged");
    WriteBytes(m_file, c.bytes);
    CChannelTree loaded{ProgramServices()};
    EXPECT_FALSE(loaded.LoadListFile(m_file));
    EXPECT_EQ(loaded.Hidden().Count(), c.nodesRead);
    EXPECT_EQ(ReadBytes(m_file), c.bytes);
    EXPECT_EQ(ReadBytes(m_file + ".damaged"), c.bytes);
    // Taking the reports also clears them, so each case finds just its own. If ReadListFile below
    // reported the file as well, the next case would find two.
    const std::vector<CBDASettings::KeptList> kept = glbSettings->TakeDamagedLists();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].standIn, CBDASettings::ListStandIn::PartRead);
    // Read for the settings page: nothing, and the shown tree stays as it was.
    EXPECT_EQ(m_tree.ReadListFile(m_file), nullptr);
    EXPECT_EQ(m_tree.Hidden().Count(), 7u);
  }
  // The middle cut is worked out from the body sizes, so make sure it really falls after some
  // nodes and before others.
  EXPECT_GT(cases[3].nodesRead, 0u);
  EXPECT_LT(cases[3].nodesRead, 7u);
  // A second damage keeps the first copy.
  WriteBytes(m_file, cases[0].bytes);
  // The last case left its ".damaged" copy in place, so this one has to go to ".damaged.1".
  CChannelTree loaded{ProgramServices()};
  EXPECT_FALSE(loaded.LoadListFile(m_file));
  EXPECT_TRUE(fs::exists(m_file + ".damaged.1"));
}

// The list at the last close (its backup) comes back when the damaged list holds no more.
// Only the count is wrong: every node was read, so the list is taken whole (nothing is made for
// nodes that are not there), and nothing is kept or told.
TEST_F(ListFileTest, ACountBeyondTheNodesWithEveryNodeReadIsTakenWhole) {
  BuildSevenNodes(m_tree);
  platform::Archive ar;
  m_tree.Serialize(ar);
  for (const int32_t count : {8, 1000000000, 0x7FFFFFFF}) {
    SCOPED_TRACE(count);
    std::vector<uint8_t> bytes = ar.GetBuffer();
    // Bytes 4 to 7 hold the count, low byte first, so 8 is written as 08 00 00 00. The nodes
    // behind it are unchanged and end with a complete last root.
    for (int i = 0; i < 4; ++i) bytes[size_t(4 + i)] = uint8_t(count >> (8 * i));
    WriteBytes(m_file, bytes);
    CChannelTree loaded{ProgramServices()};
    // Reading must not reserve room by the count: two of these values claim a billion nodes or
    // more in a small file.
    EXPECT_TRUE(loaded.LoadListFile(m_file));
    EXPECT_EQ(loaded.Hidden().Count(), 7u);
    EXPECT_FALSE(fs::exists(m_file + ".damaged"));
    EXPECT_TRUE(glbSettings->TakeDamagedLists().empty());
    EXPECT_NE(m_tree.ReadListFile(m_file), nullptr);
  }
}

TEST_F(ListFileTest, AWholeBackupTakesTheDamagedListsPlaceUnlessItHoldsLess) {
  BuildSevenNodes(m_tree);
  platform::Archive ar;
  m_tree.Serialize(ar);
  const std::vector<uint8_t> good = ar.GetBuffer();
  const std::string seven = "Digital TV(P1(S1,S2),P2(S3)),Analog TV";
  std::vector<uint8_t> unknownFirst = good;
  // Offset 20 is the header's 8 bytes plus the first three flags. With the type unknown at once,
  // no node of this list can be read.
  unknownFirst[20] = 7;  // the first node's item type
  // A whole list of two nodes: fewer than the damaged list's first six.
  CChannelTree small{ProgramServices()};
  small.InitTreeCtrl();
  small.InsertHidden(small.NewDigitalRootHidden(), MakeService({"S9", BMP_DIGITAL_TV, 9}));
  platform::Archive smallAr;
  small.Serialize(smallAr);
  const std::vector<uint8_t> cutEnd(good.begin(), good.end() - 1);
  const struct {
    const char* what;
    std::vector<uint8_t> list;
    std::vector<uint8_t> backup;
    // The backup is used only if it reads whole and has no fewer nodes than the damaged list gave.
    // Against the 6 nodes left by a missing last byte, the 7 of `good` win and the 2 of `small`
    // lose.
    bool fromBackup;
    std::string tree;
  } cases[] = {
      {"cut in the middle, whole backup", {good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)},
       good, true, seven},
      {"unknown type first, whole backup", unknownFirst, good, true, seven},
      {"last byte missing, whole backup", cutEnd, good, true, seven},
      {"last byte missing, smaller backup", cutEnd, smallAr.GetBuffer(), false,
       "Digital TV(P1(S1,S2),P2(S3))"},
      {"last byte missing, backup damaged too", cutEnd,
       {good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)}, false,
       "Digital TV(P1(S1,S2),P2(S3))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* suffix : {".damaged", ".damaged.1"}) fs::remove(m_file + suffix);
    WriteBytes(m_file, c.list);
    WriteBytes(m_file + ".bak", c.backup);
    CChannelTree loaded{ProgramServices()};
    // TRUE here means that the tree came from the backup; a list read in part returns FALSE even
    // though its nodes are in use.
    EXPECT_EQ(loaded.LoadListFile(m_file), c.fromBackup ? TRUE : FALSE);
    EXPECT_EQ(DescribeHidden(loaded.Hidden().Roots()), c.tree);
    EXPECT_EQ(ReadBytes(m_file + ".damaged"), c.list);
    // A single copy is made per load, even when the backup turns out to be damaged too.
    EXPECT_FALSE(fs::exists(m_file + ".damaged.1"));
    // A restored backup is the list on disk too: the next start reads it whole.
    EXPECT_EQ(ReadBytes(m_file), c.fromBackup ? c.backup : c.list);
    EXPECT_EQ(ReadBytes(m_file + ".bak"), c.backup);
    const std::vector<CBDASettings::KeptList> kept = glbSettings->TakeDamagedLists();
    ASSERT_EQ(kept.size(), 1u) << "the user is told";
    EXPECT_EQ(kept[0].list, m_file);
    EXPECT_EQ(kept[0].copy, m_file + ".damaged");
    EXPECT_EQ(kept[0].standIn, c.fromBackup ? CBDASettings::ListStandIn::Backup
                                            : CBDASettings::ListStandIn::PartRead);
    // Only a damaged list that was kept is spared as the next backup.
    EXPECT_EQ(CBDASettings::IsKeptDamagedList(m_file), c.fromBackup ? FALSE : TRUE);
  }
}

TEST_F(ListFileTest, AListReadForTheSettingsReplacesTheTreesOnlyWhenAsked) {
  BuildSevenNodes(m_tree);
  ASSERT_TRUE(m_tree.SaveListFile(m_file));
  CChannelTree shown{ProgramServices()};
  shown.InitTreeCtrl();
  shown.InsertHidden(shown.NewDigitalRootHidden(), MakeService({"Old", BMP_DIGITAL_TV, 9}));
  std::unique_ptr<IChannelList> list = shown.ReadListFile(m_file);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(DescribeHidden(shown.Hidden().Roots()), "Digital TV(Old)");
  // The list is handed over for good: `list` is empty after the move. Until this call the shown
  // tree still holds "Old".
  shown.ReplaceTrees(std::move(list));
  // The file has only two roots, and LoadListFile would give just those. Here the video inputs and
  // play files roots are added as well.
  EXPECT_EQ(DescribeHidden(shown.Hidden().Roots()),
            "Digital TV(P1(S1,S2),P2(S3)),Analog TV,Video inputs,Play files");
  EXPECT_TRUE(shown.GetNodeVisible(ITEM_DIGITAL).isValid());
  EXPECT_EQ(shown.ReadListFile((m_folder / "missing.bda").string()), nullptr);
}

TEST_F(ListFileTest, TheSaveAtExitLeavesInputsAndFilesOut) {
  BuildSevenNodes(m_tree);
  CInputItemList(m_tree).AddInputItems();
  m_tree.InsertHidden(m_tree.NewPlayRootHidden(),
                      std::make_shared<CPlayItem>(BMP_PLAY_FILE, "Clip", "/v/clip.ts", TRUE, TRUE));
  // Fills the visible tree first, so that finding it empty after the save means something.
  m_tree.CopyAllTreeItems(CChannelTree::MakeSettingsFilter(), FALSE);
  ASSERT_TRUE(m_tree.SaveListFileOnClose(m_file));
  EXPECT_EQ(m_tree.Visible().rowCount(), 0);
  // The save also empties the hidden tree down to its roots, digital services included, so saving
  // this tree again would write no channels.
  EXPECT_EQ(DescribeHidden(m_tree.Hidden().Roots()), "Digital TV,Analog TV,Video inputs,Play files");
  CChannelTree loaded{ProgramServices()};
  ASSERT_TRUE(loaded.LoadListFile(m_file));
  // In the file the digital branch is complete, while the inputs and play files are kept as bare
  // roots.
  EXPECT_EQ(DescribeHidden(loaded.Hidden().Roots()),
            "Digital TV(P1(S1,S2),P2(S3)),Analog TV,Video inputs,Play files");
}

TEST_F(ListFileTest, AFailedSaveIsReportedAndKeepsTheOldFile) {
  BuildSevenNodes(m_tree);
  ASSERT_TRUE(m_tree.SaveListFile(m_file));
  const std::vector<uint8_t> before = ReadBytes(m_file);
  EXPECT_FALSE(m_tree.SaveListFile((m_folder / "no-folder" / "List.bda").string()));
  // A file in the way of the new one's folder.
  fs::create_directory(m_folder / "blocked");
  // The target path is itself a folder, so the finished list cannot take that name.
  EXPECT_FALSE(m_tree.SaveListFile((m_folder / "blocked").string()));
  // Neither failed save may touch the list written earlier in the same folder.
  EXPECT_EQ(ReadBytes(m_file), before);
}

}  // namespace
}  // namespace channels_test
