// A string array that sorts itself ascending without regard to letter case and drops
// duplicates (of strings equal but for case, the one that stood first stays).
#pragma once

#include <string>
#include <vector>

#include "platform/core/Types.h"

class CSortStringArray : public std::vector<std::string> {
 public:
  using std::vector<std::string>::vector;

  // Passes of CompareAndSwap over the array until a pass changes nothing.
  void Sort();
  // One step at i: equal to the next (without case) removes the next, greater swaps the two;
  // TRUE when the array changed. FALSE, unchanged, when i or i + 1 is outside the array.
  BOOL CompareAndSwap(int i);
};
