// Language texts used as printf formats. A translation is outside input: before a text is used
// as a format its conversions must be exactly those the caller passes, otherwise the built-in
// fallback format is used (and the text traced).
#pragma once

#include <string>

#include "foundation/Trace.h"

// TRUE when the text's conversions, in order, are the characters of `conversions` ("d", "s",
// "ds"); "%%" counts as text. Flags, width and precision digits are allowed, '*' is not.
BOOL IsFormatOf(const std::string& text, const char* conversions);

// The text formatted with the arguments when IsFormatOf holds, else `fallback` formatted with
// them. The fallback is the caller's literal with the same conversions.
std::string FormatLangText(const std::string& text, const char* conversions,
                           const char* fallback, ...);
