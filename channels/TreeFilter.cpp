/*
 * Decides whether one item of the channel tree is shown. PassesTreeFilter first rejects items by
 * favourite mark and scrambling, then lets NormalMode or FavoritesMode switch on the item's
 * picture, with TV, radio and folder pictures passed on to the rule helpers. Nothing is stored
 * here: the answer depends on the item, the filter values and, for some folders and analog items,
 * glbSettings.
 */
#include "channels/TreeFilter.h"

#include "channels/ServiceItem.h"
#include "foundation/Trace.h"
#include "settings/BDASettings.h"

namespace {

constexpr LONG kHighBand = 11700000;  // kHz

bool On(const TreeFilter& filter, size_t index) { return filter[index] != 0; }

// The TV rule (show = show-TV) and the radio rule (show = show-radio).
bool ServiceRule(const CTreeItem& item, const TreeFilter& filter, size_t show) {
  // Layer 3 reads position 14 + 2 = 16. An item that is not digital has layer 0, lies outside 1 to
  // 4 and passes without a layer test.
  if (On(filter, show) && On(filter, FILTER_DIGITAL)) {
    const int layer = GetPolarisationLayer(item);
    if (layer < 1 || layer > 4 || On(filter, FILTER_LAYER1 + size_t(layer - 1))) return true;
  }
  // Also reached when the layer is switched off: the network switch can still show the item.
  return On(filter, FILTER_NETWORK) && On(filter, show);
}

bool TvRule(const CTreeItem& item, const TreeFilter& filter, bool favorites) {
  const bool shown = ServiceRule(item, filter, FILTER_TV);
  if (!item.IsH264()) return shown;
  // Among favourites a 0 does not hide an H.264 service; the TV rule still decides.
  if (favorites) return shown || filter[FILTER_H264] != 0;
  if (filter[FILTER_H264] == 1) return true;
  if (filter[FILTER_H264] == 0) return false;
  return shown;
}

bool FolderRule(const CTreeItem& item, bool favorites) {
  const int type = item.GetItemType();
  if (favorites) return type == ITEM_PLAY;
  if (type == ITEM_DIGITAL) return glbSettings->SortList == 1;
  if (type == ITEM_PLAY) return glbSettings->ShowNodesMedia != 0;
  return glbSettings->SortList == 1 || glbSettings->SortList == 2;
}

bool Unknown() {
  TraceErr("Unknown TypeBMP!");
  return false;
}

bool NormalMode(const CTreeItem& item, const TreeFilter& filter) {
  switch (item.GetImage()) {
    case BMP_NONE: return true;
    case BMP_DIGITAL_TV: return TvRule(item, filter, false);
    case BMP_DIGITAL_RADIO: return ServiceRule(item, filter, FILTER_RADIO);
    case BMP_DIGITAL_NEW:
    case BMP_PASS: return true;
    case BMP_ANALOG: return On(filter, FILTER_ANALOG);
    case BMP_FOLDER: return FolderRule(item, false);
    case BMP_PLAY_FILE: return On(filter, FILTER_PLAY);
    case BMP_VIDEO_INPUT: return On(filter, FILTER_INPUTS);
    case BMP_NETWORK: return On(filter, FILTER_NETWORK);
    case BMP_ROOT_DIGITAL:
    case BMP_ROOT_ANALOG:
    case BMP_ROOT_INPUT:
    case BMP_ROOT_NETWORK:
    case BMP_ROOT_PLAY: return true;
    default: return Unknown();
  }
}

bool FavoritesMode(const CTreeItem& item, const TreeFilter& filter) {
  switch (item.GetImage()) {
    case BMP_DIGITAL_TV: return TvRule(item, filter, true);
    case BMP_DIGITAL_RADIO: return ServiceRule(item, filter, FILTER_RADIO);
    case BMP_ANALOG: return On(filter, FILTER_ANALOG) && glbSettings->HasAnalogDevice();
    case BMP_FOLDER: return FolderRule(item, true);
    case BMP_PLAY_FILE: return On(filter, FILTER_PLAY);
    case BMP_VIDEO_INPUT: return true;
    case BMP_NETWORK: return On(filter, FILTER_NETWORK);
    case BMP_ROOT_DIGITAL: return On(filter, FILTER_DIGITAL);
    case BMP_ROOT_ANALOG: return On(filter, FILTER_ANALOG);
    case BMP_ROOT_NETWORK:
    case BMP_ROOT_PLAY: return true;
    // Pictures without a case, BMP_NONE and BMP_ROOT_INPUT among them, are hidden without the
    // trace NormalMode writes.
    default: return false;
  }
}

}  // namespace

int GetPolarisationLayer(const CTreeItem& item) {
  if (item.GetItemType() != ITEM_DIGITAL) return 0;
  const CBdaProgItem& record = static_cast<const CServiceItem&>(item).GetRecord();
  // The limit itself counts as high: 11700000 with polarisation 1 gives layer 1, 11699999 gives
  // layer 3.
  const bool high = record.GetFrequency() >= kHighBand;
  if (record.GetPolarisation() == 1) return high ? 1 : 3;
  return high ? 2 : 4;
}

BOOL PassesTreeFilter(const CTreeItem& item, const TreeFilter& filter, bool belowFavorite) {
  const bool favorites = On(filter, FILTER_FAVORITES);
  // Roots need no favourite mark to get past this test; FavoritesMode decides on them.
  if (favorites && !item.IsFavorite() && !IsRootPicture(item.GetImage()) &&
      !(belowFavorite && item.GetItemType() == ITEM_PLAY))
    return FALSE;
  // Holds in both modes: only the value 1 can be let through, and only by a filter value of
  // exactly 1.
  if (const int scrambled = item.IsScrambled();
      scrambled != 0 && !(scrambled == 1 && filter[FILTER_SCRAMBLED] == 1))
    return FALSE;
  return favorites ? FavoritesMode(item, filter) : NormalMode(item, filter);
}
