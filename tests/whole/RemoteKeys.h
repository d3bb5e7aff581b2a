// Keys of the remote control the receivers come with (the default key map), as the infrared
// socket takes them (RC-5 codes, see lumivox-irsend).
#pragma once

#include <cstdint>

namespace whole {

// The terrestrial demo receiver, whose remote the scenarios hold.
constexpr const char* kRemote = "terrestrial";

constexpr const char* kChannelUp = "0x3563";
constexpr const char* kChannelDown = "0x3564";
constexpr const char* kRecord = "0x357A";
constexpr const char* kPause = "0x357E";
constexpr const char* kSeekForward = "0x357F";
constexpr const char* kRed = "0x3554";
constexpr const char* kYellow = "0x3556";
constexpr const char* kText = "0x3559";
constexpr const char* kGuide = "0x3562";
constexpr const char* kFullScreen = "0x3542";
// The arrows and OK; in mouse mode they move the pointer and click.
constexpr const char* kUp = "0x354D";
constexpr const char* kDown = "0x3551";
constexpr const char* kLeft = "0x354E";
constexpr const char* kRight = "0x3550";
constexpr const char* kOk = "0x354F";
// Digits 1 to 9 are 0x3543 to 0x354B, 0 is 0x354C.
constexpr const char* kDigitOne = "0x3543";
constexpr const char* kDigitTwo = "0x3544";
constexpr const char* kDigitThree = "0x3545";
constexpr const char* kDigitFour = "0x3546";
constexpr const char* kDigitZero = "0x354C";

// Keys of the keyboard, as X key symbols (ProgramRig::TypeKey).
constexpr uint32_t kEscape = 0xff1b;
constexpr uint32_t kKeypadPlus = 0xffab;
constexpr uint32_t kKeypadMinus = 0xffad;

}  // namespace whole
