// The sections of the settings' registry layout: the global "Settings" section and the
// sections below each receiver's "Settings" key, each a table of its values in load order.
#pragma once

#include <span>

#include "settings/ProfileValue.h"

struct SettingsSection {
  const char* name;  // below the receiver's key: "Settings\\Graph"; the global one: "Settings"
  std::span<const ProfileValue> values;
};

namespace settings_sections {

SettingsSection Global();
SettingsSection Graph();
SettingsSection Path();
SettingsSection Win();
SettingsSection Tree();
SettingsSection Layout();
SettingsSection Control();
SettingsSection Remote();
SettingsSection Analog();
SettingsSection ChannelSearch();
SettingsSection Device();
SettingsSection Internal();
SettingsSection Epg();
SettingsSection Lnb();  // the two DiSEqC values beside the LNB records
SettingsSection Lan();

}  // namespace settings_sections
