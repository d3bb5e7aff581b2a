// The one order of the tree's texts: case-insensitive, by the collation of the UI language.
// Every sorted insert and the re-sort on loading use it. GUI thread only.
#pragma once

#include <QCollatorSortKey>

#include <string>
#include <string_view>

// <0, 0 or >0 as a sorts before, with or after b.
int CompareTreeText(std::string_view a, std::string_view b);
// The key of the text in that order, for sorting many texts at once.
QCollatorSortKey TreeSortKey(std::string_view text);
