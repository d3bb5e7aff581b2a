// The code tables behind the DVB text decoder (DvbText.cpp); not for other users.
#pragma once

#include <cstddef>

namespace si::charset {

// Upper halves, 0xA0-0xFF, of ISO/IEC 8859-1 to -15 indexed by part number (0 and 12 empty).
extern const char16_t kIso8859Upper[16][96];
// Upper half of the default table; the diacritic positions 0xC1-0xCF are 0 here.
extern const char16_t kDefaultUpper[96];
// The combining mark of each default-table diacritic 0xC0-0xCF (0: no diacritic).
extern const char16_t kDiacritics[16];

// A letter with a diacritic: the combining mark, the base letter and the precomposed letter.
struct Composition {
  char16_t m_Mark;
  char16_t m_Base;
  char16_t m_Composed;
};
// Sorted by mark, then base.
extern const Composition kCompositions[];
extern const size_t kCompositionCount;

}  // namespace si::charset
