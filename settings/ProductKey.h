// The program's registry key below the current user and the machine: the global "Settings"
// section, one subtree per receiver (named by its registry key name) and ".Default", the
// template a new receiver's subtree is copied from.
#pragma once

inline constexpr const char* kProductKey = "SOFTWARE\\Korvalen\\Lumivox";
inline constexpr const char* kDefaultReceiverKey = ".Default";
// The global section below the product key, and the version its "Version" value must have.
inline constexpr const char* kGlobalSection = "Settings";
inline constexpr int kSettingsVersion = 1079;
