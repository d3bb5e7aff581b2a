// Texts fitted for display: paths shortened for tooltips and narrow list columns, tooltip texts
// cut to the length every tooltip of the program keeps. Characters are UTF-8 characters and are
// never split. Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The path cut to about n characters: whole leading folders go first, and when the rest is still
// too long, its middle is cut and marked "..."; ".../" then marks the place where folders went.
// Folders are counted from the first "/" of the text (the start of the path behind a prefix such
// as a recording time), or from the second character when there is none. The result may be up
// to 4 characters longer than n; when the path starts after the n-th character, nothing behind
// its start is kept but the marks. A text of at most n characters, or an n of 10 or less, comes
// back unchanged.
std::string ShortenPath(const std::string& text, int n);

// Tooltips of the bars and of list cells show at most this many characters.
inline constexpr size_t kMaxToolTipChars = 79;
// The text's first kMaxToolTipChars characters.
std::string CutToolTipText(std::string_view text);
