// The items: each kind tunes the graph the tuning hands it when the graph has its type; keys,
// favourite names and the record hand-out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "channels/AnalogItem.h"
#include "channels/InputItem.h"
#include "channels/ItemDialogs.h"
#include "channels/PlayItem.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"
#include "tests/channels/ChannelTestSupport.h"
#include "tests/common/TraceCapture.h"

namespace channels_test {
namespace {

// Gives each test a receiver and a real file on disk, because a play item refuses to prepare when
// its file is missing.
class TreeItemTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    AddReceiver(true);
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before the test body runs.
    std::ofstream(m_file) << "stream";
  }
  // Must stay declared before m_file, whose initialiser calls m_temp.File; members are initialised
  // in the order of their declaration.
  TestFolder m_temp{"channels-play"};
  std::filesystem::path m_file = m_temp.File("clip.ts");
};

// Ties a kind name understood by MakeBareItem to the graph type the item must report and to the
// exact calls, in order, it must make on that graph.
struct SelectCase {
  const char* kind;
  int graphType;
  std::vector<std::string> calls;  // what the graph was asked
};

// Builds an item that belongs to no tree and has no services yet. Only the play item uses the file
// argument, and a kind that matches none of the names also ends up as a play item, so a misspelt
// kind does not fail here.
std::shared_ptr<CTreeItem> MakeBareItem(const std::string& kind, const std::string& file) {
  if (kind == "digital") return MakeService({"News", BMP_DIGITAL_TV, 28});
  if (kind == "network") {
    auto item = std::make_shared<CNetworkItem>();
    item->GetRecord().m_eServiceType = CBdaProgItem::SERVICE_TV;
    item->GetRecord().m_wServiceID = 5;
    // These PIDs come back in decimal in the expected call: 0x200 and 0x201 are the 512 and 513 of
    // "ChangePIDs 5 512 513".
    item->GetRecord().m_wVideoPID = 0x200;
    item->GetRecord().m_wAudioPID = 0x201;
    return item;
  }
  if (kind == "analog") {
    auto item = std::make_shared<CAnalogItem>();
    item->SetChannel(5);
    // Together with the channel this decides the expected calls "InitTuner 1" and "PutChannel 5".
    item->SetTunerInputValue(CAnalogItem::INPUT_ANTENNA);
    return item;
  }
  if (kind == "input") return std::make_shared<CInputItem>(BMP_VIDEO_INPUT, "Composite", 2);
  return std::make_shared<CPlayItem>(BMP_PLAY_FILE, "Clip", file.c_str(), TRUE, TRUE);
}

// An item with the services a channel tree gives the items that join it.
std::shared_ptr<CTreeItem> MakeItem(const std::string& kind, const std::string& file) {
  std::shared_ptr<CTreeItem> item = MakeBareItem(kind, file);
  item->SetServices(&glbSettings->ProgramServices());
  return item;
}

// Runs the two steps of a selection, PrepareSelection and then SelChanged, on a graph of the right
// type and compares everything the graph was asked. The play row expects no calls at all: its path
// travels through the device record, not through the graph.
TEST_F(TreeItemTest, EachKindTunesTheGraphItIsGivenOfItsType) {
  const SelectCase cases[] = {
      {"digital", GRAPH_DIGITAL, {"ChangeParameters 28 11836000", "ChangePIDs 28 257 258"}},
      {"network", GRAPH_NETWORK, {"ChangeParameters 5 0", "ChangePIDs 5 512 513"}},
      {"analog", GRAPH_ANALOG, {"InitTuner 1", "PutChannel 5"}},
      {"input", GRAPH_ANALOG, {"ChangeVideoInput 2"}},
      {"play", GRAPH_PLAY, {}},
  };
  for (const SelectCase& c : cases) {
    SCOPED_TRACE(c.kind);
    // The item needs no application: the tuning hands it the graph.
    glbSettings->ProgramServices().m_pApp = nullptr;
    std::shared_ptr<CTreeItem> item = MakeItem(c.kind, m_file.string());
    EXPECT_EQ(item->GetGraphType(), c.graphType);
    // A new graph per kind keeps the recorded calls and the media flags of the previous kind out
    // of the comparison.
    RecordingGraph graph(c.graphType);
    EXPECT_TRUE(item->PrepareSelection(&graph));
    EXPECT_TRUE(item->SelChanged(&graph));
    EXPECT_EQ(graph.m_calls, c.calls);
    // Selecting an item also passes its media flags on to the graph, so both must agree
    // afterwards.
    EXPECT_EQ(graph.HasVideo(), item->HasVideo());
    EXPECT_EQ(graph.HasAudio(), item->HasAudio());
    EXPECT_TRUE(m_app.m_updates.empty()) << "no item asks the application for a graph";
  }
}

TEST_F(TreeItemTest, NothingIsTunedWithoutAGraphOfTheItemsTypeOrOnAFolder) {
  // A provider node: nothing is tuned on the graph of its type.
  auto provider = MakeService({"Provider", BMP_FOLDER, 0});
  // The record is marked as no service too, so the node is a folder both by its picture and by its
  // data.
  provider->GetRecord().m_eServiceType = CBdaProgItem::SERVICE_NONE;
  RecordingGraph digital(GRAPH_DIGITAL);
  EXPECT_FALSE(provider->SelChanged(&digital));
  EXPECT_TRUE(digital.m_calls.empty());

  // A graph of another type is asked nothing.
  for (const char* kind : {"digital", "network", "analog", "input", "play"}) {
    std::shared_ptr<CTreeItem> item = MakeItem(kind, m_file.string());
    // Picks a type that is sure to differ: the digital item gets an analog graph and the other
    // kinds get a digital one.
    RecordingGraph other(item->GetGraphType() == GRAPH_DIGITAL ? GRAPH_ANALOG : GRAPH_DIGITAL);
    EXPECT_FALSE(item->SelChanged(&other)) << kind;
    EXPECT_TRUE(other.m_calls.empty()) << kind;
    // A refused graph must not take over the item's media flags either.
    EXPECT_FALSE(other.HasVideo()) << kind;
  }

  // The application could build no graph.
  testing_support::TraceCapture trace;
  // The digital item is checked outside the loop because its message carries its own prefix.
  EXPECT_FALSE(MakeItem("digital", "")->SelChanged(nullptr));
  EXPECT_TRUE(trace.Contains("CDigitalItem: Ich habe keinen Graph"));
  for (const char* kind : {"network", "analog", "input"}) {
    // Without this the message of the previous kind would satisfy the check for the next one.
    trace.Clear();
    EXPECT_FALSE(MakeItem(kind, "")->SelChanged(nullptr)) << kind;
    EXPECT_TRUE(trace.Contains("TRACE: Ich habe keinen Graph")) << kind;
  }
  EXPECT_FALSE(MakeItem("play", m_file.string())->SelChanged(nullptr));
}

// Follows the services pointer through the ways an item can enter a tree: inserted by hand, loaded
// from a list file, and read as a separate list that the tree then takes over. The digital item
// shows it through its dialog, the analog one through tuning.
TEST_F(TreeItemTest, ItemsTakeTheServicesOfTheTreeTheyJoinAlsoWhenReadFromAListFile) {
  // The dialogs run with the item's services; the analog tuner's steps find the current slot's
  // graph through them.
  std::vector<CProgramServices*> dialogServices;
  // Stands in for the real dialog and notes the address of the services it was given, so the test
  // can tell the same object from a copy.
  GetItemDialogs().parameterDlg = [&](QWidget*, CProgramServices& services, CTreeItem&) {
    dialogServices.push_back(&services);
  };
  // The array counts from 0 and Slot() from 1, so this is the graph later read as Slot(1).
  m_app.m_slots[0] = std::make_unique<RecordingGraph>(GRAPH_ANALOG);
  const std::string list = m_temp.File("List_test.bda");
  {
    // The block ends the first tree before the second one loads, so the list file is all that
    // passes between them.
    CChannelTree tree{ProgramServices()};
    ASSERT_TRUE(tree.InitTreeCtrl());
    auto digital = std::dynamic_pointer_cast<CDigitalItem>(MakeBareItem("digital", ""));
    auto analog = std::dynamic_pointer_cast<CAnalogItem>(MakeBareItem("analog", ""));
    // Without services the dialog must not open, and the tuning below must fail even though a
    // fitting graph is waiting in the slot.
    digital->ItemDlg(nullptr);
    EXPECT_TRUE(dialogServices.empty()) << "outside any tree";
    EXPECT_FALSE(analog->TuneChannel(6, nullptr)) << "outside any tree";
    // Joining the tree is what supplies the services; the same two calls made just before then
    // succeed.
    tree.InsertHidden(tree.NewRootHidden(ITEM_DIGITAL), digital);
    tree.InsertHidden(tree.NewRootHidden(ITEM_ANALOG), analog);
    digital->ItemDlg(nullptr);
    EXPECT_EQ(dialogServices, std::vector<CProgramServices*>{&ProgramServices()});
    EXPECT_TRUE(analog->TuneChannel(6, nullptr));
    ASSERT_TRUE(tree.SaveListFile(list));
  }
  // Drops the entry left by the first tree, so that one entry afterwards proves the loaded item
  // opened the dialog itself.
  dialogServices.clear();
  CChannelTree loaded{ProgramServices()};
  ASSERT_TRUE(loaded.LoadListFile(list));
  loaded.GetNodeHidden(ITEM_DIGITAL)->children.at(0)->item->ItemDlg(nullptr);
  EXPECT_EQ(dialogServices, std::vector<CProgramServices*>{&ProgramServices()});
  // A list read on its own has them only once the tree takes it over.
  std::unique_ptr<IChannelList> read = loaded.ReadListFile(list);
  ASSERT_NE(read, nullptr);
  // The tree takes ownership and read is empty afterwards. Item pointers have to be fetched after
  // this call, as the next line does, because the trees they would have come from are replaced.
  loaded.ReplaceTrees(std::move(read));
  auto* analog = dynamic_cast<CAnalogItem*>(loaded.GetNodeHidden(ITEM_ANALOG)->children.at(0)->item.get());
  ASSERT_NE(analog, nullptr);
  // The slot's graph is still the one that recorded the tuning to channel 6, which would otherwise
  // stand in front of "PutChannel 7".
  m_app.Slot(1)->m_calls.clear();
  EXPECT_TRUE(analog->TuneChannel(7, nullptr));
  EXPECT_EQ(m_app.Slot(1)->m_calls, std::vector<std::string>{"PutChannel 7"});
  // The hook refers to the local dialogServices and outlives this test unless it is emptied here.
  GetItemDialogs().parameterDlg = nullptr;
}

// The graph has the type the item wants, so the FALSE from the routing is the only reason left for
// the selection to fail.
TEST_F(TreeItemTest, ARoutingFailureOfAnInputIsReported) {
  RecordingGraph graph(GRAPH_ANALOG);
  graph.m_routeResult = FALSE;
  EXPECT_FALSE(MakeItem("input", "")->SelChanged(&graph));
}

TEST_F(TreeItemTest, AnAnalogTunerKeepsItsInputUnlessForced) {
  m_app.m_slots[0] = std::make_unique<RecordingGraph>(GRAPH_ANALOG);
  // The graph already reports the antenna as its input. That is why the unforced call below
  // succeeds without a single call to the graph, while the forced one runs InitTuner again.
  m_app.m_slots[0]->m_tunerInput = CAnalogItem::INPUT_ANTENNA;
  CAnalogItem item;
  item.SetServices(&ProgramServices());
  LONG value = 0;
  int low = 0, high = 0;
  EXPECT_TRUE(item.SetTunerInput(CAnalogItem::INPUT_ANTENNA, FALSE, &value, &low, &high));
  EXPECT_TRUE(m_app.Slot(1)->m_calls.empty());
  EXPECT_TRUE(item.SetTunerInput(CAnalogItem::INPUT_ANTENNA, TRUE, &value, &low, &high));
  EXPECT_EQ(m_app.Slot(1)->m_calls, std::vector<std::string>{"InitTuner 1"});
  // 7, 2 and 99 are what the recording graph hands back, so these checks show that all three
  // output arguments are filled.
  EXPECT_EQ(value, 7);
  EXPECT_EQ(low, 2);
  EXPECT_EQ(high, 99);
  BOOL signal = FALSE;
  EXPECT_TRUE(item.TuneChannel(42, &signal));
  EXPECT_EQ(item.GetChannel(), 42);
  EXPECT_TRUE(signal);
  // Another graph kind: no tuning, the channel stays.
  m_app.m_slots[0] = std::make_unique<RecordingGraph>(GRAPH_DIGITAL);
  // The stored channel may change only after the graph has tuned, so the refused 7 leaves the 42
  // in place.
  EXPECT_FALSE(item.TuneChannel(7, &signal));
  EXPECT_EQ(item.GetChannel(), 42);
}

TEST_F(TreeItemTest, APlayItemWritesItsPathIntoTheCurrentSlotsRecord) {
  // SetUp added the first receiver; this second one provides the record for slot 2.
  AddReceiver(false);
  // Makes slot 2 the current one. The path must then appear in record 2, and record 1 must stay
  // empty.
  glbSettings->LastPIP = 2;
  EXPECT_TRUE(MakeItem("play", m_file.string())->PrepareSelection(nullptr));
  EXPECT_EQ(std::string(glbSettings->GetDevicePtr(2)->m_szPlayFile), m_file.string());
  EXPECT_EQ(std::string(glbSettings->GetDevicePtr(1)->m_szPlayFile), "");
}

// Covers two ways of having no file: a path whose file is gone, and a folder without a path. In
// both the record stays empty and the graph is left alone, and the folder refuses even a graph of
// the play type.
TEST_F(TreeItemTest, APlayItemWithoutItsFileIsNotPrepared) {
  RecordingGraph before(GRAPH_DIGITAL);
  std::filesystem::remove(m_file);
  EXPECT_FALSE(MakeItem("play", m_file.string())->PrepareSelection(&before));
  CPlayItem folder(BMP_FOLDER, "Folder", nullptr, FALSE, FALSE);
  EXPECT_FALSE(folder.PrepareSelection(&before));
  RecordingGraph play(GRAPH_PLAY);
  EXPECT_FALSE(folder.SelChanged(&play));
  EXPECT_TRUE(before.m_calls.empty());
  EXPECT_EQ(std::string(glbSettings->GetDevicePtr(1)->m_szPlayFile), "");
}

TEST_F(TreeItemTest, APlayPathTooLongForTheRecordIsRefused) {
  // The name alone has 250 + 3 = 253 characters, which common file systems still accept with their
  // limit of 255, and the folder in front makes the path longer still.
  const auto longFile = m_temp.Path() / (std::string(250, 'x') + ".ts");
  // The file has to exist, otherwise the refusal could come from the missing file and not from the
  // length.
  std::ofstream(longFile) << "stream";
  EXPECT_FALSE(MakeItem("play", longFile.string())->PrepareSelection(nullptr));
  // A refused path must leave the record empty, not filled with a cut-off part of it.
  EXPECT_EQ(std::string(glbSettings->GetDevicePtr(1)->m_szPlayFile), "");
}

TEST_F(TreeItemTest, OnlyThePlayItemPreparesAnything) {
  testing_support::TraceCapture trace;
  for (const char* kind : {"digital", "network", "analog", "input"}) {
    EXPECT_TRUE(MakeItem(kind, "")->PrepareSelection(nullptr)) << kind;
  }
  // Checked before the play item runs, since that one writes this very message.
  EXPECT_FALSE(trace.Contains("Ich habe keinen Graph"));
  // A play item without a graph in the slot says so and goes on.
  EXPECT_TRUE(MakeItem("play", m_file.string())->PrepareSelection(nullptr));
  EXPECT_TRUE(trace.Contains("TRACE: Ich habe keinen Graph"));
}

// An analog key is a letter for the tuner input and the channel padded to three digits: input 1
// gives T, 0 gives C, and another value gives X plus a trace message. Channel 5 on input 1 thus
// becomes "T005".
TEST_F(TreeItemTest, KeysOfEachKind) {
  struct KeyCase {
    int input;
    int channel;
    const char* key;
  };
  for (const KeyCase& c : {KeyCase{1, 5, "T005"}, KeyCase{0, 123, "C123"}, KeyCase{7, 9, "X009"}}) {
    CAnalogItem item;
    item.SetTunerInputValue(c.input);
    item.SetChannel(c.channel);
    testing_support::TraceCapture trace;
    EXPECT_EQ(item.GetKey(), c.key);
    EXPECT_EQ(trace.Contains("Illegal AnalogItem"), c.input > 1) << c.key;
  }
  // Five groups of four hexadecimal digits; the service id 28 is 001C in the third group.
  EXPECT_EQ(MakeService({"News", BMP_DIGITAL_TV, 28})->GetKey(), "00010404001C00000000");
  EXPECT_EQ(CInputItem(BMP_VIDEO_INPUT, "S-Video", 3).GetKey(), "S-Video");
  EXPECT_EQ(CPlayItem(BMP_PLAY_FILE, "a", "/v/a.ts", TRUE, TRUE).GetKey(), "/v/a.ts");
}

TEST_F(TreeItemTest, KeyComparisonIsExactAndANullKeyNeverMatches) {
  for (const char* kind : {"digital", "network", "analog", "input", "play"}) {
    // The path need not exist here, because only the key is read and nothing is prepared.
    std::shared_ptr<CTreeItem> item = MakeItem(kind, "/v/a.ts");
    const std::string key = item->GetKey();
    EXPECT_FALSE(item->IsEqualKey(nullptr)) << kind;
    EXPECT_TRUE(item->IsEqualKey(key.c_str())) << kind;
    std::string other = key;
    // Swaps the last character for one that is sure to differ and keeps the length, so a
    // comparison that stops early or ignores case would be caught. It needs a key that is not
    // empty.
    other.back() = other.back() == 'a' ? 'A' : 'a';
    EXPECT_FALSE(item->IsEqualKey(other.c_str())) << kind;
  }
}

TEST_F(TreeItemTest, AServiceKeyMatchesOnlyInEveryGroup) {
  const std::shared_ptr<CDigitalItem> news = MakeService({"News", BMP_DIGITAL_TV, 0xA1C});
  const std::string key = news->GetKey();
  // Guards the offsets used below: the last group starts at 16 and ends at 20.
  ASSERT_EQ(key.size(), 20u);
  ASSERT_EQ(key.substr(8, 4), "0A1C");  // the service id is the third group
  // Works on a copy of the key and overwrites one group, so at should be a multiple of 4.
  auto with = [&](size_t at, const char* text) { return std::string(key).replace(at, 4, text); };
  // The rows of 19 and 21 characters rule out a match by common beginning, in either direction.
  const std::pair<std::string, bool> cases[] = {
      {key, true},
      {with(8, "0A1D"), false},             // another service
      {with(8, "0a1c"), false},             // the same id, not as written
      {with(0, "FFFF"), false},             // the same service id on another network
      {with(16, "FFFF"), false},            // ... at another position
      {key.substr(0, 19), false},
      {key + "0", false},
      {"", false},
  };
  for (const auto& [text, match] : cases) EXPECT_EQ(bool(news->IsEqualKey(text.c_str())), match) << text;
}

// The number shown is the favourite id minus 3: 4 gives 001 and 10 gives 007. With own id 12 and
// argument 3 the item's own id supplies it, 12 - 3 = 009. When neither is above 3, the plain name
// comes back and the trace names the item.
TEST_F(TreeItemTest, FavouriteNames) {
  struct NameCase {
    int ownId;
    int id;
    const char* text;
    bool traced;
  };
  for (const NameCase& c : {NameCase{1, 4, "001 News", false}, NameCase{1, 10, "007 News", false},
                            NameCase{1, 2, "News", true}, NameCase{12, 3, "009 News", false},
                            NameCase{1, 3, "News", true}}) {
    auto item = MakeService({"News"});
    item->SetFavoriteID(c.ownId);
    testing_support::TraceCapture trace;
    std::string text;
    item->GenerateFavoriteName(text, c.id);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(trace.Contains("Invalid FavoriteID for News"), c.traced) << c.text;
  }
}

// FALSE does not mean that no record was delivered: the network item returns FALSE and still sets
// the pointer to its own record. A caller that wants to know whether there is a record has to look
// at the pointer.
TEST_F(TreeItemTest, OnlyCardServicesHandOutTheirRecordAsTrue) {
  CBdaProgItem* record = nullptr;
  auto digital = MakeService({"News"});
  EXPECT_TRUE(digital->GetProgItem(&record));
  EXPECT_EQ(record, &digital->GetRecord());
  CNetworkItem network;
  EXPECT_FALSE(network.GetProgItem(&record));
  EXPECT_EQ(record, &network.GetRecord());
  // Removes the network item's address, which would otherwise still be there if the analog item
  // leaves the argument untouched.
  record = nullptr;
  CAnalogItem analog;
  EXPECT_FALSE(analog.GetProgItem(&record));
  EXPECT_EQ(record, nullptr);
  // The digital graph follows PID changes only in the record of a card service.
  EXPECT_EQ(digital->GetDigitalRecord(), &digital->GetRecord());
  EXPECT_EQ(network.GetDigitalRecord(), nullptr);
  EXPECT_EQ(analog.GetDigitalRecord(), nullptr);
}

TEST_F(TreeItemTest, ConstructionDefaultsAndMediaFlagsByPicture) {
  CDigitalItem plain;
  EXPECT_EQ(plain.GetImage(), BMP_DIGITAL_NEW);
  EXPECT_TRUE(plain.HasVideo());
  EXPECT_EQ(plain.GetFavoriteID(), FAVORITE_NONE);
  EXPECT_FALSE(plain.IsFavorite());
  CNetworkItem network;
  EXPECT_EQ(network.GetImage(), BMP_NETWORK);
  EXPECT_FALSE(network.HasVideo());
  EXPECT_FALSE(network.HasAudio());
  const std::tuple<int, BOOL, BOOL> pictures[] = {
      {BMP_DIGITAL_TV, TRUE, TRUE}, {BMP_DIGITAL_RADIO, FALSE, TRUE}, {BMP_FOLDER, FALSE, FALSE}};
  for (auto [image, video, audio] : pictures) {
    // The record is empty, so the media flags can come only from the picture.
    CDigitalItem item(image, CBdaProgItem{});
    EXPECT_EQ(item.HasVideo(), video) << image;
    EXPECT_EQ(item.HasAudio(), audio) << image;
  }
}

// Stores a service and loads it into a default item, to show that the media flags follow the
// loaded picture and do not keep their construction values.
TEST_F(TreeItemTest, ALoadedRadioServicePlaysWithoutPictures) {
  auto radio = MakeService({"Radio One", BMP_DIGITAL_RADIO, 40});
  platform::Archive store;
  ASSERT_TRUE(radio->Serialize(store));
  // The same Serialize works in both directions; an archive built from a buffer makes it load.
  platform::Archive load(store.GetBuffer());
  CDigitalItem loaded;
  // A default item starts with video, so the later FALSE can only be the result of loading.
  ASSERT_TRUE(loaded.HasVideo());
  ASSERT_TRUE(loaded.Serialize(load));
  EXPECT_FALSE(loaded.HasVideo());
  EXPECT_TRUE(loaded.HasAudio());
  EXPECT_EQ(loaded.GetName(), "Radio One");
  EXPECT_EQ(loaded.GetKey(), radio->GetKey());
  // Loading must use up exactly what storing wrote, or whatever follows an item in the same
  // archive would be read from the wrong position.
  EXPECT_EQ(load.BytesLeft(), 0u);
}

}  // namespace
}  // namespace channels_test
