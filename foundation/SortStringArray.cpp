#include "foundation/SortStringArray.h"

#include <algorithm>
#include <utility>

namespace {

// Compares without regard to ASCII letter case, bytes unsigned: the byte order of UTF-8 is
// the order of its code points. Independent of the locale the program runs in.
int CompareNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

BOOL CSortStringArray::CompareAndSwap(int i) {
  if (i < 0 || static_cast<size_t>(i) + 1 >= size()) return FALSE;
  auto at = begin() + i;
  int order = CompareNoCase(*at, *(at + 1));
  if (order == 0) {
    erase(at + 1);
    return TRUE;
  }
  if (order > 0) {
    std::swap(*at, *(at + 1));
    return TRUE;
  }
  return FALSE;
}

void CSortStringArray::Sort() {
  while (size() >= 2) {
    bool changed = false;
    for (int i = 0; static_cast<size_t>(i) + 1 < size(); ++i)
      if (CompareAndSwap(i)) changed = true;
    if (!changed) return;
  }
}
