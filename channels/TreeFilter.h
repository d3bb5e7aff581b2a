// The display filters of the channel tree: which items the visible tree, the combo and list
// fillers show, decided by the item's picture and the nineteen values of the filter record.
#pragma once

#include "channels/TreeItem.h"
#include "seams/MainFrameApi.h"

using TreeFilter = IBDATreeView::ListFilter;

// Positions in the filter record.
enum TreeFilterIndex : size_t {
  FILTER_TV = 0,
  FILTER_H264 = 1,  // 1 every H.264 service shown, 0 hidden, other values no rule
  FILTER_RADIO = 2,
  FILTER_FAVORITES = 3,
  FILTER_SCRAMBLED = 4,
  FILTER_ANALOG = 5,
  FILTER_LNB1 = 6,  // LNB 1 to 4: carried, not tested
  FILTER_INPUTS = 10,
  FILTER_DIGITAL = 11,
  FILTER_NETWORK = 12,
  FILTER_PLAY = 13,
  FILTER_LAYER1 = 14,  // layer 1 to 4 allowed
  FILTER_NO_EPG_FAVORITES = 18,
};

// The LNB layer of the item: 0 unless it is a digital item; else 1 (horizontal, high band),
// 2 (other polarisations, high band), 3 (horizontal, low band), 4 (other, low band; cable and
// terrestrial services among them).
int GetPolarisationLayer(const CTreeItem& item);

// TRUE when the filter shows the item. belowFavorite: a play item lies below a favourite node
// (favourites-only mode shows those).
BOOL PassesTreeFilter(const CTreeItem& item, const TreeFilter& filter, bool belowFavorite);
