// The settings' registry layout: the first-start copies, the global section, and the load and
// save of every receiver section with the LNB map and the key maps.
#include "foundation/system/Registry.h"
#include "foundation/Trace.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"
#include "settings/ProductKey.h"
#include "settings/ProfileSection.h"
#include "settings/SettingsSections.h"
#include "settings/TransTableApi.h"

namespace {

constexpr const char* kNoApp = "Pointer CTelvana == NULL !!!";
constexpr const char* kCopyFailed = "CBDASettings::Load() CopyRegistryKey() failed!";

// Copies a key tree into the current user's part of the registry; only the root of the source can
// be chosen. A failure is traced here, so callers just pass the result on.
BOOL CopyTree(RegRoot sourceRoot, const std::string& source, const std::string& target) {
  if (CopyRegistryKey(sourceRoot, source.c_str(), RegRoot::CurrentUser, target.c_str(), TRUE))
    return TRUE;
  TraceErr("%s", kCopyFailed);
  return FALSE;
}

// Receiver sections in the order the load reads them and the save writes them.
SettingsSection (*const kLoadOrder[])() = {
    settings_sections::Graph,   settings_sections::Path,   settings_sections::Win,
    settings_sections::Tree,    settings_sections::Layout, settings_sections::Control,
    settings_sections::Remote,  settings_sections::Analog, settings_sections::ChannelSearch,
    settings_sections::Device,  settings_sections::Internal, settings_sections::Epg,
    settings_sections::Lnb,     settings_sections::Lan,
};

}  // namespace

// Gives the full path from the product key down, as the key-map tables take it. The profile
// sections in this class are instead named from m_strRegistryKey on, without the product key.
std::string CBDASettings::GetReceiverKey(const char* section) const {
  return std::string(kProductKey) + "\\" + m_strRegistryKey + "\\" + section;
}

BOOL CBDASettings::CheckVersion(ITelvanaApp* app) {
  if (!app) return FALSE;
  // Version falls back to 0 when it is not stored, so settings without a version count as outdated
  // as long as kSettingsVersion is not 0.
  return CProfileSection::ForReading(kGlobalSection).ReadInt("Version", 0) == kSettingsVersion;
}

// Gives the user a copy of the machine-wide settings when there is none yet or when its version
// differs. TRUE means that usable settings were already there or that the copy worked.
BOOL CBDASettings::CopyMachineSettings(ITelvanaApp* app) {
  CRegistry registry;
  // Both conditions must hold to skip the copy. CheckVersion returns FALSE for a null app, so
  // without an app the copy is made even if the key exists.
  if (registry.KeyExists(RegRoot::CurrentUser, kProductKey) && CheckVersion(app)) return TRUE;
  return CopyTree(RegRoot::LocalMachine, kProductKey, kProductKey);
}

// Gives a receiver without a section of its own a copy of the default receiver's section. Having
// nothing to do counts as success; only a failed copy returns FALSE.
BOOL CBDASettings::CopyDefaultReceiverSettings() {
  const CParamDevice* first = GetFirstDevice();
  // Without a first device, or with one marked neither digital nor analog, no section is created.
  if (!first || !(first->m_dwFlags & (CParamDevice::FLAG_DIGITAL | CParamDevice::FLAG_ANALOG)))
    return TRUE;
  // Keys ending in a separator name the same key as without it.
  const std::string target = std::string(kProductKey) + "\\" + m_strRegistryKey + "\\";
  CRegistry registry;
  // An existing section is left alone, since copying over it would replace the user's own values
  // with the defaults.
  if (registry.KeyExists(RegRoot::CurrentUser, target.c_str())) return TRUE;
  // Source and target are both under the current user, so CopyMachineSettings has to have brought
  // the default section there first.
  const std::string source = std::string(kProductKey) + "\\" + kDefaultReceiverKey + "\\";
  return CopyTree(RegRoot::CurrentUser, source, target);
}

// The app pointer is only tested, not used: the values go from the global section straight into
// this object. The receiver sections are read separately by Load.
BOOL CBDASettings::LoadGlobal(ITelvanaApp* app) {
  if (!app) {
    TraceErr("%s", kNoApp);
    return FALSE;
  }
  LoadProfileValues(*this, CProfileSection::ForReading(kGlobalSection),
                    settings_sections::Global().values);
  return TRUE;
}

// Writes the global section and stamps it with the current version, which CheckVersion compares at
// a later start. Every write is tried even after one has failed, and the result is TRUE only if
// all succeeded.
BOOL CBDASettings::SaveGlobal(ITelvanaApp* app) {
  if (!app) {
    TraceErr("%s", kNoApp);
    return FALSE;
  }
  const auto values = settings_sections::Global().values;
  CProfileSection section = CProfileSection::ForWriting(kGlobalSection);
  // Splitting the list puts Version second in the section, after the first value and before the
  // rest. The list must therefore hold at least one value.
  BOOL ok = SaveProfileValues(*this, section, values.first(1));
  ok &= section.WriteInt("Version", kSettingsVersion);
  ok &= SaveProfileValues(*this, section, values.subspan(1));
  if (!ok) TraceErr("CBDASettings::SaveGlobal() a value of %s was not written", section.GetKey().c_str());
  return ok;
}

// Reads the settings of the receiver named by m_strRegistryKey, which must be set beforehand. The
// stored values come first, because the steps after them check or complete what was read. Once the
// app pointer is accepted the result is TRUE, whatever the single steps meet.
BOOL CBDASettings::Load(ITelvanaApp* app) {
  if (!app) {
    TraceErr("%s", kNoApp);
    return FALSE;
  }
  LoadReceiverSections();
  LoadLnbMap();
  LoadControlAccount();
  LoadEpgFavorites();
  InitRecordResolution();
  // Has to follow LoadReceiverSections, which fills in the stored folders, and come before
  // PlayDirectory takes over Video, so that the checked folder is the one copied.
  ValidateMultimediaPath(Video, PATH_TYPE_VIDEO);
  ValidateMultimediaPath(Audio, PATH_TYPE_AUDIO);
  // Until a file has been played, "Play a file" opens where the recordings are, not wherever
  // the program was started from.
  if (PlayDirectory.empty()) PlayDirectory = Video;
  ValidateSettings();
  SetFontSize();
  DisableScreenSaver();
  LoadKeyMaps();
  LogDecoderTypes();
  return TRUE;
}

// Writes what Load reads, but the order matters for the LNB section. The encoder settings and the
// key maps do not count towards the result. After a failure the remaining parts are still written.
BOOL CBDASettings::Save(ITelvanaApp* app) {
  if (!app) {
    TraceErr("%s", kNoApp);
    return FALSE;
  }
  BOOL ok = SaveReceiverSections();
  // Runs after the receiver sections and returns nothing that is taken into ok.
  SaveEncoderSettings();
  ok &= SaveLnbMap();
  ok &= SaveControlAccount();
  ok &= SaveEpgFavorites();
  SaveKeyMaps();
  // The LNB map's save rebuilt the section, so its two values go in last.
  const SettingsSection lnb = settings_sections::Lnb();
  CProfileSection section = CProfileSection::ForWriting(m_strRegistryKey + "\\" + lnb.name);
  ok &= SaveProfileValues(*this, section, lnb.values);
  if (!ok) TraceErr("CBDASettings::Save() not every setting was written");
  return ok;
}

// Reads each section of kLoadOrder into the members its value list names. Unlike the save, it
// leaves out none, so the LNB and network-stream values are read here too.
void CBDASettings::LoadReceiverSections() {
  for (auto sectionOf : kLoadOrder) {
    const SettingsSection s = sectionOf();
    LoadProfileValues(*this, CProfileSection::ForReading(m_strRegistryKey + "\\" + s.name),
                      s.values);
  }
}

// Writes the sections of kLoadOrder except the two skipped below. A failed section does not stop
// the loop; it only turns the result to FALSE.
BOOL CBDASettings::SaveReceiverSections() {
  BOOL ok = TRUE;
  for (auto sectionOf : kLoadOrder) {
    // The special cases below compare the table's function pointers, not section names, so
    // renaming a section does not affect them, while wrapping one of these functions in another
    // would.
    const SettingsSection s = sectionOf();
    // The LNB values follow the LNB map; the network-stream values are never written.
    if (sectionOf == settings_sections::Lnb || sectionOf == settings_sections::Lan) continue;
    CProfileSection section = CProfileSection::ForWriting(m_strRegistryKey + "\\" + s.name);
    ok &= SaveProfileValues(*this, section, s.values);
    // LastProg belongs to the tree section, so it is written while that section is still open.
    if (sectionOf == settings_sections::Tree) SaveCurrentLastProg(section, ok);
  }
  return ok;
}

// Stores under LastProg the programme of the picture window used last, picked from the four
// numbered slots.
void CBDASettings::SaveCurrentLastProg(CProfileSection& section, BOOL& ok) {
  const std::string* slots[] = {&LastProg1, &LastProg2, &LastProg3, &LastProg4};
  const int pip = LastPIP;
  // LastPIP counts from 1 and the array from 0: 3 picks slots[2], which is LastProg3. Any other
  // value would read outside the array, so it is traced and nothing is written; ok then keeps its
  // value, and the save does not fail because of it.
  if (pip < 1 || pip > 4) {
    TraceErr("CBDASettings::Save() Invalid PIP");
    return;
  }
  ok &= section.WriteText("LastProg", *slots[pip - 1]);
}

// Loads both key maps and falls back to the built-in ones when a stored map cannot be loaded.
// Either table may be missing, which is only traced, and one does not depend on the other.
void CBDASettings::LoadKeyMaps() {
  if (m_pRemoteTransTable) {
    // The layouts are created before Load so that the table has them when the stored keys arrive.
    m_pRemoteTransTable->CreateCommandLayouts(1);
    if (!m_pRemoteTransTable->Load(GetReceiverKey("Settings\\KeyCode\\Remote")))
      InitRemoteControl();
  } else {
    TraceInfo("CBDASettings::Load() no remote-control table: no remote key map");
  }
  if (m_pKeyboardTransTable) {
    m_pKeyboardTransTable->CreateCommandLayouts(1);
    if (!m_pKeyboardTransTable->Load(GetReceiverKey("Settings\\KeyCode\\Keyboard"))) {
      // Cleared first so that the default map does not mix with keys a failed load may have left
      // behind.
      m_pKeyboardTransTable->ClearKeyLayouts();
      m_pKeyboardTransTable->InitKeyMap();
    }
  } else {
    TraceInfo("CBDASettings::Load() no keyboard table: no keyboard map");
  }
}

// Uses the same two keys as LoadKeyMaps; a change to one path must be made in both methods. A
// missing table is skipped, which leaves its stored map untouched.
void CBDASettings::SaveKeyMaps() {
  if (m_pRemoteTransTable) m_pRemoteTransTable->Save(GetReceiverKey("Settings\\KeyCode\\Remote"));
  if (m_pKeyboardTransTable)
    m_pKeyboardTransTable->Save(GetReceiverKey("Settings\\KeyCode\\Keyboard"));
}
