// Facts about the system shown on the information page and used for version-dependent
// defaults, answered from Linux.
#pragma once

#include <string>

#include "platform/core/Types.h"

// "%1d.%1d.%1d.%1d" of the four bytes of the version, highest first. FALSE (nothing written)
// when the buffer is null or smaller than 50.
BOOL FormatDottedVersion(DWORD version, char* buffer, int bufferSize);

// The version class callers compare with (5: the current system line). Linux reports class 5
// and the NT line, so every modern code path is taken.
int OSVersionClassOf(DWORD major, DWORD minor);
void GetOSVersionClass(int& versionClass);
BOOL IsWinNT();

// TRUE when the machine's processor architecture is known and is not "x86"; traces "CPU: %s".
BOOL Is64BitProcessor();

// Seconds that local time is ahead of UTC now, daylight saving included.
int GetUtcOffset();

// The media framework version: its number (9.0) and display text ("9.00 d"). FALSE, outputs
// untouched, when the framework's version value is missing or not of 12 characters.
BOOL GetDirectXVersion(double& number, std::string& text);
BOOL ParseDirectXVersion(const std::string& value, double& number, std::string& text);

// The primary display as the user interface sees it. Foundation has no user interface of its
// own: the GUI installs a provider at start; without one (headless, Kestrune) there is no
// display and GetDisplayInfo leaves its outputs alone.
struct DisplayFacts {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  int refreshHz = 0;  // 0 when unknown
  std::string adapter;
};
using DisplayInfoProvider = bool (*)(DisplayFacts& facts);
void SetDisplayInfoProvider(DisplayInfoProvider provider);
// Text "%d x %d pixel  (%d bit) (%d Hz)" (an unknown refresh rate shows as 75) and the
// adapter's description. FALSE when there is no display.
BOOL GetDisplayInfo(std::string& text, std::string& adapter);
