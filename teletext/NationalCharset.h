// The national character tables: the 13 national option positions of the teletext character
// code (0x23, 0x24, 0x40, 0x5B-0x60, 0x7B-0x7E) show other characters per language. A page's
// national option e (its control bits C12-C14) and character set group S choose a table, and
// each text character becomes one output byte: the code position of the teletext fonts
// (GRAVIK), mostly the ISO 8859-1 code of the character, for some Central European letters and
// the arrows a position of the fonts' own.
//
// Threads: any. ReadVTCharset uses the registry.
#pragma once

#include "platform/core/Types.h"

struct TeletextCharset {
  int option = 0;  // e, 0..7
  int group = 0;   // S: 0 Western, 1 Eastern, 2 Western and Turkish, 4 Central and Southeast
};

// e = (byte 1007 >> 1) & 7.
int NationalOptionOf(const BYTE* page);
// TRUE when the page carries a character set designation (byte 1018 not 0).
BOOL HasCharsetDesignation(const BYTE* page);
// S of a designated page: the designation's group g 0, 1, 2 and 3 give 0, 1, 2 and 4, any
// other g gives 0.
int DesignatedCharsetGroup(const BYTE* page);
// The page's option and group; a page without designation takes the group vtCharset.
TeletextCharset PageCharset(const BYTE* page, int vtCharset);

// The output byte of a text character (masked to 7 bits first) on a page of option e and
// group S. Characters at no national position stay as they are. Where the standard reserves
// the designation of e and S, the page has no national sub-set: only 0x24 and 0x7C change (to
// the currency sign and the broken bar). Any group other than 0, 1, 2 and 4 has the sets of
// options 5 and 7 only (Portuguese/Spanish, Rumanian).
BYTE TranslateTeletextChar(BYTE character, int option, int group);

// The code point a page writes for a text character: the output byte, except at the national
// positions whose byte the fonts draw as another character (the byte also stands for a
// character that keeps its glyph: the other case of the letter, "+", "#", "$", "_", "|").
// There it is a private-use code point at which the fonts draw the standard's character.
char32_t TeletextFontCharacter(BYTE character, int option, int group);

// The character a text character shows as (masked to 7 bits first): what the page draws for
// it, as Unicode (0x7F, which fills its cell, as the full block).
char32_t TeletextShownCharacter(BYTE character, int option, int group);

// "VTCharset" of section "Settings" (default 0), the group of pages without designation.
// Written with 0 when it is missing, so that the user finds it in the profile.
int ReadVTCharset();
