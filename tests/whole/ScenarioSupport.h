// Small helpers of the whole-program scenarios beside the rig: the remote's keys, the user's
// settings and reading files.
#pragma once

#include <string>

#include "tests/whole/ProgramRig.h"

namespace whole {

// Keys of the remote control the receivers come with (the default key map), as the infrared
// socket takes them. Digits 1 to 9 are 0x3543 to 0x354B, 0 is 0x354C.
constexpr const char* kChannelUp = "0x3563";
constexpr const char* kChannelDown = "0x3564";
constexpr const char* kRecord = "0x357A";
constexpr const char* kPause = "0x357E";
constexpr const char* kSeekForward = "0x357F";
constexpr const char* kRed = "0x3554";
constexpr const char* kText = "0x3559";
constexpr const char* kGuide = "0x3562";
constexpr const char* kOk = "0x354F";
constexpr const char* kDigitOne = "0x3543";
constexpr const char* kDigitThree = "0x3545";
constexpr const char* kDigitZero = "0x354C";

// Settings as a user who has set the receivers up has them: the first-start questions answered
// on an earlier run and trace level 4; with `pictures` also the pictures painted by the program
// itself (no display needed) and every buffer the sinks render reported in the output.
bool PrepareUser(ProgramRig& rig, bool pictures);
// The remote's mouse mode offered (the setting "MouseControl"), for ProgramRig::ClickAt.
bool AllowPointer(ProgramRig& rig);

std::string ContentOf(const std::string& path);
// The size of the file; -1 when there is none.
long long SizeOf(const std::string& path);
// The file name without its folder.
std::string NameOf(const std::string& path);

}  // namespace whole
