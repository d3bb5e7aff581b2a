// The display filter and the LNB layers, as tables of cases.
#include <gtest/gtest.h>

#include "channels/AnalogItem.h"
#include "channels/InputItem.h"
#include "channels/PlayItem.h"
#include "channels/TreeFilter.h"
#include "settings/BDASettings.h"
#include "tests/channels/ChannelTestSupport.h"
#include "tests/common/TraceCapture.h"

namespace channels_test {
namespace {

using TreeFilterTest = ChannelTest;

// The numbers fix how a layer is chosen. For network type 1, a frequency of 11700000 or more gives
// layer 1 or 2 and a lower one gives 3 or 4, so 11699999 with polarisation 1 drops from layer 1 to
// 3. Polarisation 1 takes the odd layer and 2 the even one; 3 and 4 are each checked in one band
// only and land on the even layers. Network types 2 and 3 give layer 4 whatever their frequency
// here.
TEST_F(TreeFilterTest, LayerOfAService) {
  struct LayerCase {
    DWORD networkType;
    LONG polarisation;
    LONG frequency;
    int layer;
  };
  const LayerCase cases[] = {
      {1, 1, 11700000, 1}, {1, 1, 11699999, 3}, {1, 2, 12000000, 2}, {1, 2, 11000000, 4},
      {1, 3, 10900000, 4}, {1, 4, 12100000, 2}, {2, 0, 346000, 4},   {3, 0, 650000, 4},
  };
  for (const LayerCase& c : cases) {
    ServiceSpec spec{"S"};
    spec.networkType = c.networkType;
    spec.polarisation = c.polarisation;
    spec.frequency = c.frequency;
    EXPECT_EQ(GetPolarisationLayer(*MakeService(spec)), c.layer)
        << c.networkType << " " << c.polarisation << " " << c.frequency;
  }
  // An item that is no service gets 0, which cannot be mistaken for one of the layers 1 to 4.
  EXPECT_EQ(GetPolarisationLayer(CAnalogItem()), 0);
}

// One row of the filter table: the item, how the filter departs from the defaults, and the
// expected answer.
struct FilterCase {
  const char* what;
  std::shared_ptr<CTreeItem> item;
  // Each pair is an index into the filter and the value to store there. An empty list tests the
  // item against the unchanged default filter.
  std::vector<std::pair<size_t, int>> changes;  // filter values changed from the defaults
  bool passes;
  // Handed to PassesTreeFilter as its third argument. It defaults to false, so only a row about an
  // item below a favourite has to name it.
  bool belowFavorite = false;
};

// The defaults describe a plain service on layer 1: polarisation 1 with 11836000, which is above
// the 11700000 limit. A row therefore changes only what it tests. An h264 value other than 0
// brings the H.264 rule into play, and the favourite id 1 does not count as a favourite, while 4
// does.
std::shared_ptr<CTreeItem> Service(int image, LONG polarisation = 1, LONG frequency = 11836000,
                                   WORD h264 = 0, DWORD scrambled = 0, int favorite = 1) {
  ServiceSpec spec{"S", image};
  spec.polarisation = polarisation;
  spec.frequency = frequency;
  spec.h264Pid = h264;
  spec.scrambled = scrambled;
  spec.favoriteId = favorite;
  return MakeService(spec);
}

// Changes the item it is given and returns the same pointer, so pass a newly made item and not one
// that other rows share.
std::shared_ptr<CTreeItem> WithImage(std::shared_ptr<CTreeItem> item, int image) {
  item->SetImage(image);
  return item;
}

// Rows that differ in a single value belong together, since the pair shows which filter entry
// decides. Layer 2 switched off hides a service only when FILTER_NETWORK is 0 as well; with the
// network entry left at its default the same service passes.
TEST_F(TreeFilterTest, WhatTheFilterShows) {
  AddReceiver(true);
  // Three rows share this item. That works because none of them changes it; they differ only in
  // the filter and in belowFavorite.
  auto file = std::make_shared<CPlayItem>(BMP_PLAY_FILE, "f", "/v/f.ts", TRUE, TRUE);
  // Layer n is governed by entry FILTER_LAYER1 + n - 1. Service(0, 2) has polarisation 2 and the
  // default 11836000, so it is on layer 2 and answers to FILTER_LAYER1 + 1; Service(1, 2,
  // 11000000) is in the low band, on layer 4, and answers to FILTER_LAYER1 + 3.
  const FilterCase cases[] = {
      {"TV", Service(0), {}, true},
      {"TV off", Service(0), {{FILTER_TV, 0}}, false},
      {"radio off", Service(1), {{FILTER_RADIO, 0}}, false},
      {"layer 2 not allowed", Service(0, 2), {{FILTER_LAYER1 + 1, 0}, {FILTER_NETWORK, 0}}, false},
      {"layer 2 not allowed, network shown", Service(0, 2), {{FILTER_LAYER1 + 1, 0}}, true},
      {"layer 1 allowed alone", Service(0, 1, 11900000),
       {{FILTER_LAYER1 + 1, 0}, {FILTER_LAYER1 + 2, 0}, {FILTER_LAYER1 + 3, 0}, {FILTER_NETWORK, 0}},
       true},
      {"radio on layer 4 not allowed", Service(1, 2, 11000000), {{FILTER_LAYER1 + 3, 0}, {FILTER_NETWORK, 0}},
       false},
      {"H.264 rule 0 hides", Service(0, 1, 11836000, 0x120), {{FILTER_H264, 0}}, false},
      {"H.264 rule 1 shows with TV off", Service(0, 1, 11836000, 0x120), {{FILTER_H264, 1}, {FILTER_TV, 0}},
       true},
      {"H.264 no rule keeps the TV rule", Service(0, 1, 11836000, 0x120), {{FILTER_H264, 2}, {FILTER_TV, 0}},
       false},
      {"scrambled shown", Service(0, 1, 11836000, 0, 1), {{FILTER_SCRAMBLED, 1}}, true},
      {"scrambled not chosen", Service(0, 1, 11836000, 0, 1), {{FILTER_SCRAMBLED, -1}}, false},
      {"scrambled value 2", Service(0, 1, 11836000, 0, 2), {{FILTER_SCRAMBLED, 1}}, false},
      {"analog off", std::make_shared<CAnalogItem>(), {{FILTER_ANALOG, 0}}, false},
      {"input shown", std::make_shared<CInputItem>(), {}, true},
      {"input off", std::make_shared<CInputItem>(), {{FILTER_INPUTS, 0}}, false},
      {"play file off", file, {{FILTER_PLAY, 0}}, false},
      {"network off", std::make_shared<CNetworkItem>(), {{FILTER_NETWORK, 0}}, false},
      {"picture 4 passes", WithImage(Service(0), BMP_PASS), {{FILTER_TV, 0}}, true},
      {"unknown picture", WithImage(Service(0), 42), {}, false},
      {"video-input root", WithImage(std::make_shared<CInputItem>(), BMP_ROOT_INPUT), {{FILTER_INPUTS, 0}}, true},
      {"favourites: not a favourite", Service(0), {{FILTER_FAVORITES, 1}}, false},
      {"favourites: favourite", Service(0, 1, 11836000, 0, 0, 4), {{FILTER_FAVORITES, 1}}, true},
      {"favourites: H.264 favourite with TV off", Service(0, 1, 11836000, 0x120, 0, 4),
       {{FILTER_FAVORITES, 1}, {FILTER_TV, 0}}, true},
      {"favourites: digital root", WithImage(Service(0), BMP_ROOT_DIGITAL), {{FILTER_FAVORITES, 1}}, true},
      {"favourites: digital root without digital", WithImage(Service(0), BMP_ROOT_DIGITAL),
       {{FILTER_FAVORITES, 1}, {FILTER_DIGITAL, 0}}, false},
      {"favourites: video-input root", WithImage(std::make_shared<CInputItem>(), BMP_ROOT_INPUT),
       {{FILTER_FAVORITES, 1}}, false},
      {"favourites: file below a favourite", file, {{FILTER_FAVORITES, 1}}, true, true},
      {"favourites: file elsewhere", file, {{FILTER_FAVORITES, 1}}, false},
  };
  for (const FilterCase& c : cases) {
    // Built anew for each row, so that the changes of one row cannot reach the next.
    TreeFilter filter = CChannelTree::MakeSettingsFilter();
    for (auto [index, value] : c.changes) filter[index] = value;
    // The comparison with 0 turns the result into a bool, so that whatever is not zero counts as
    // shown.
    EXPECT_EQ(PassesTreeFilter(*c.item, filter, c.belowFavorite) != 0, c.passes) << c.what;
  }
}

// The row 2, 0 separates the folder kinds: the network folder appears with SortList 2 although
// ShowNodesMedia is 0, while the provider and the play folder stay hidden. With 0, 0 none is
// shown, with 1, 1 all three.
TEST_F(TreeFilterTest, FoldersFollowTheSortAndMediaSettings) {
  struct FolderCase {
    int sortList;
    int nodesMedia;
    bool digital, network, play;
  };
  // The folder picture makes this service item stand for a provider node.
  auto provider = Service(BMP_FOLDER);
  auto networkFolder = WithImage(std::make_shared<CNetworkItem>(), BMP_FOLDER);
  auto playFolder = std::make_shared<CPlayItem>(BMP_FOLDER, "Videos", nullptr, FALSE, FALSE);
  for (const FolderCase& c : {FolderCase{0, 0, false, false, false}, FolderCase{1, 1, true, true, true},
                              FolderCase{2, 0, false, true, false}}) {
    glbSettings->SortList = c.sortList;
    glbSettings->ShowNodesMedia = c.nodesMedia;
    // Must come after both settings are written, because the filter takes its values from them
    // when it is made. A filter built before the loop would give each row the same answer.
    const TreeFilter filter = CChannelTree::MakeSettingsFilter();
    EXPECT_EQ(PassesTreeFilter(*provider, filter, false) != 0, c.digital) << c.sortList;
    EXPECT_EQ(PassesTreeFilter(*networkFolder, filter, false) != 0, c.network) << c.sortList;
    EXPECT_EQ(PassesTreeFilter(*playFolder, filter, false) != 0, c.play) << c.sortList;
  }
}

TEST_F(TreeFilterTest, AnInvalidPictureIsTraced) {
  // Has to exist before the filter runs, or the message would be written with nobody collecting
  // it.
  testing_support::TraceCapture trace;
  EXPECT_FALSE(PassesTreeFilter(*WithImage(Service(0), BMP_INVALID), CChannelTree::MakeSettingsFilter(), false));
  EXPECT_TRUE(trace.Contains("Unknown TypeBMP!"));
}

}  // namespace
}  // namespace channels_test
