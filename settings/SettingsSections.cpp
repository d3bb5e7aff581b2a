/*
 * Ties the stored value names to members of CBDASettings through pointers to members, one constant
 * table for each registry section. Small helpers build the table entries, rule functions check or
 * convert a number, text or rectangle, and the accessors at the end pair each table with its
 * registry path. The order of entries matters where a rule changes members that later entries
 * read, as with the country and the capture size. Some rules reach beyond their own value: they
 * set the trace globals or call setters of the settings object.
 */
#include "settings/SettingsSections.h"

#include "foundation/Trace.h"
#include "settings/CountryTable.h"

namespace {

using S = CBDASettings;
// Short form for the tables below: a value marked R is loaded but not written back through its
// table.
constexpr ProfileAccess R = PROFILE_READ;

// The rule follows the access argument, so an entry with a rule has to spell out
// PROFILE_READ_WRITE although it is the default.
ProfileValue Int(const char* name, ProfileValue::IntMember member,
                 ProfileAccess access = PROFILE_READ_WRITE, ProfileValue::IntRule rule = nullptr) {
  return {name, member, access, rule};
}

ProfileValue Colour(const char* name, ProfileValue::ColourMember member,
                    ProfileAccess access = PROFILE_READ_WRITE) {
  return {name, member, access};
}

// The nullptr fills the place of the integer rule. The access is fixed to read and write here,
// which is why the read-only "LastProg" in kTree is written out by hand.
ProfileValue Text(const char* name, ProfileValue::TextMember member,
                  ProfileValue::TextRule rule = nullptr) {
  return {name, member, PROFILE_READ_WRITE, nullptr, rule};
}

// Two nullptrs stand in for the integer and text rules, which come before the rectangle rule.
ProfileValue Rect(const char* name, ProfileValue::RectMember member,
                  ProfileValue::RectRule rule = nullptr) {
  return {name, member, PROFILE_READ_WRITE, nullptr, nullptr, rule};
}

// --- Rules the load applies ---

int DecoderFamily(S&, int v) { return v >= 1 && v <= 3 ? v : 0; }
// Accepts one value fewer than DecoderFamily: a stored 3 becomes 0 here.
int SplitterFamily(S&, int v) { return v == 1 || v == 2 ? v : 0; }
// The fallback is 2, because 0 is itself a value to keep: 0 and 1 stay, 5 or -1 becomes 2.
int DemuxerFamily(S&, int v) { return v == 0 || v == 1 ? v : 2; }
// Two single values and no range: 3 lies between them but still becomes 0.
int PowerSaveMode(S&, int v) { return v == 2 || v == 4 ? v : 0; }
// What counts is the number SetTypeLAN returns, which need not be the one read.
int LanType(S& s, int v) { return s.SetTypeLAN(v); }

// An unknown number gives back the member's present value instead of a fixed default: with
// TypeEncoder at 1, a stored 7 is traced and 1 is returned.
int EncoderFamily(S& s, int v) {
  if (v >= 0 && v <= 2) return v;
  TraceErr("Error: Unknown Settings EncoderType");
  return s.TypeEncoder;
}

// A text rule gets the string alone and edits it in place, so NormalizeFolder has to work without
// a settings object.
void Folder(std::string& path) { CBDASettings::NormalizeFolder(path); }
// Changes the rectangle in place; the settings object is needed because the clamping is its
// method.
void OnScreen(S& s, WindowRect& rect) { s.ClampToScreen(rect); }

// Sets the global as soon as the value is read, so the rest of the load already traces by the new
// setting.
int ApplyLogTraces(S&, int v) {
  glbLogTraces = v;
  return v;
}

int ApplyTraceLevel(S&, int v) {
  glbTraceLevel = v;
  return v;
}

// Returns the member and not v, so that whatever the setter made of the number is kept. Returning
// v would put the raw number back over the setter's result.
int ApplyTimeOSD(S& s, int v) {
  s.SetTimeOSD(v);
  return s.TimeOSD;
}

// Reads the member back for the same reason as ApplyTimeOSD.
int ApplyAlphaOSD(S& s, int v) {
  s.SetAlphaOSD(v);
  return s.AlphaOSD;
}

// This setter returns the number to keep, so no member has to be read back.
int ApplyAudioChannels(S& s, int v) { return s.SetAudioChannels(v); }

// The job dialog stores the after-action 0 (none) to 4 (hibernate).
int ApplyTimerOption(S&, int v) {
  // The fallback is 1 although 0 is valid: a stored 0 stays 0, while 5 or -1 is traced and becomes
  // 1.
  if (v >= 0 && v <= 4) return v;
  TraceErr("Invalid Settings: TimerOption");
  return 1;
}

// The capture size of the country becomes the default of "CaptureX" and "CaptureY", which the
// table reads next.
int CountryIndex(S& s, int v) {
  // With N countries, 0 to N-1 pass; a negative number or N itself is replaced before anything
  // uses it as an index.
  if (v < 0 || v >= CBDASettings::GetCountryCount()) {
    TraceErr("Error: Illegal country index! Take default Germany.");
    v = kDefaultCountry;
  }
  // Runs after the correction, so the capture size and the returned index belong to the same
  // country.
  s.SetCaptureSizeByCountry(v);
  return v;
}

// Keeps the low four bits, so the result is 0 to 15: 0x13 becomes 3 and -1 becomes 15.
int ApplyCutMode(S&, int v) { return v & 0xF; }

// --- The tables ---

const ProfileValue kGlobal[] = {
    Int("ShowDeviceSelDlg", &S::ShowDeviceSelDlg),
    Text("NetcardIP", &S::NetcardIP),
    Text("ServerIP", &S::ServerIP),
    Text("ReceiveIP", &S::ReceiveIP),
    Int("ServerPort", &S::ServerPort),
    Int("ReceivePort", &S::ReceivePort),
    Int("TypeLAN", &S::TypeLAN, PROFILE_READ_WRITE, LanType),
    Int("UseVLC", &S::UseVLC),
    Int("UseSTB", &S::UseSTB),
    Int("UseUPnP", &S::UseUPnP),
    Int("StartUpDelayMS", &S::StartUpDelayMS, R),
    Int("UKOffsetOpt", &S::UKOffsetOpt),
    Int("Capture_YUY2", &S::Capture_YUY2, R),
    Int("TypeDecoder", &S::TypeDecoder, R, DecoderFamily),
    Int("TypeH.264Decoder", &S::TypeH264Decoder, R, DecoderFamily),
    Int("TypeEncoder", &S::TypeEncoder, R, EncoderFamily),
    Int("TypeSplitter", &S::TypeSplitter, R, SplitterFamily),
    Int("TypeDemuxer", &S::TypeDemuxer, R, DemuxerFamily),
    Int("LastPowerSaveMode", &S::LastPowerSaveMode, R, PowerSaveMode),
};

// No entry of this section has a rule, so the table puts no limit on the numbers it loads.
const ProfileValue kGraph[] = {
    Int("OverlayMixer", &S::OverlayMixer, R),
    Int("VideoRender", &S::VideoRender),
    Int("Deinterlace", &S::Deinterlace),
    Int("LastGraph", &S::LastGraph),
    Int("LastGraph1", &S::LastGraph1),
    Int("LastGraph2", &S::LastGraph2),
    Int("LastGraph3", &S::LastGraph3),
    Int("LastGraph4", &S::LastGraph4),
    Int("LastPIP", &S::LastPIP, R),
    Int("RebuildGraph", &S::RebuildGraph),
    Int("NewTuningMechanism", &S::NewTuningMechanism, R),
    Int("UseMSNetworkProvider", &S::UseMSNetworkProvider, R),
};

// "Video" and "Audio" are checked later in the load, with the user's media folders at hand.
const ProfileValue kPath[] = {
    Text("Video", &S::Video),
    Text("Audio", &S::Audio),
    Text("Picture", &S::Picture, Folder),
    Text("Playlist", &S::Playlist, Folder),
    Text("PlayDirectory", &S::PlayDirectory, Folder),
    Text("DataDirectory", &S::DataDirectory),
    Text("ListPath", &S::ListPath),
};

// The four window rectangles are clamped to the screen one by one. "TaskSummary", the split
// positions and the column widths carry no rule, so code that uses them can't rely on a range from
// here.
const ProfileValue kWin[] = {
    Rect("Main", &S::MainRect, OnScreen),
    Rect("Xtra", &S::XtraRect, OnScreen),
    Rect("Only", &S::OnlyRect, OnScreen),
    Rect("Dock", &S::DockRect, OnScreen),
    Int("InfoMain", &S::InfoMain),
    Int("InfoXtra", &S::InfoXtra),
    Int("TreeMain", &S::TreeMain),
    Int("TreeXtra", &S::TreeXtra),
    Int("LeftSplit", &S::LeftSplit),
    Int("TreeSplit", &S::TreeSplit),
    Int("DockSplit", &S::DockSplit),
    Int("InfoSplit", &S::InfoSplit),
    Int("PipWndHeight", &S::PipWndHeight),
    Int("PipWndWidth", &S::PipWndWidth),
    Rect("TaskSummary", &S::TaskSummaryRect),
    Int("WidthStartTime", &S::WidthStartTime),
    Int("WidthEndTime", &S::WidthEndTime),
    Int("WidthStartDate", &S::WidthStartDate),
    Int("WidthChannel", &S::WidthChannel),
    Int("WidthFile", &S::WidthFile),
    Int("WidthTimerOption", &S::WidthTimerOption),
    Int("WidthTrigger", &S::WidthTrigger),
    Int("WidthStartOffset", &S::WidthStartOffset),
    Int("WidthEndOffset", &S::WidthEndOffset),
};

// "LastProg" is read into LastProg, but the save writes the current slot's member into it.
const ProfileValue kTree[] = {
    Int("ShowRadio", &S::ShowRadio),
    Int("ShowTV", &S::ShowTV),
    Int("ShowH.264", &S::ShowH264),
    Int("ShowHeart", &S::ShowHeart),
    Int("ShowKey", &S::ShowKey),
    Int("ShowAnalogTV", &S::ShowAnalogTV),
    Int("ShowPlayFiles", &S::ShowPlayFiles),
    Int("ShowNetwork", &S::ShowNetwork),
    Int("FavoriteNodeVideo", &S::FavoriteNodeVideo),
    Int("FavoriteNodeAudio", &S::FavoriteNodeAudio),
    {"LastProg", &S::LastProg, R},
    Int("ShowLNB1", &S::ShowLNB1),
    Int("ShowLNB2", &S::ShowLNB2),
    Int("ShowLNB3", &S::ShowLNB3),
    Int("ShowLNB4", &S::ShowLNB4),
    Text("LastProg1", &S::LastProg1),
    Text("LastProg2", &S::LastProg2),
    Text("LastProg3", &S::LastProg3),
    Text("LastProg4", &S::LastProg4),
};

// Of the colours, only "ColorToolTip" and "ColorButtonBorder" are also written. "LogTraces" and
// "TraceLevel" take effect at their place in the order: entries loaded before them still trace
// under the previous globals.
const ProfileValue kLayout[] = {
    Colour("ColorToolTip", &S::ColorToolTip),
    Colour("ColorButtonBorder", &S::ColorButtonBorder),
    Int("SaveListAllways", &S::SaveListAllways),
    Int("FontSize", &S::FontSize),
    Int("SortList", &S::SortList),
    Int("Priority", &S::Priority),
    Colour("ColorInfoBackGrd", &S::ColorInfoBackGrd, R),
    Colour("ColorInfoText1", &S::ColorInfoText1, R),
    Colour("ColorInfoText2", &S::ColorInfoText2, R),
    Colour("ColorInfoLight", &S::ColorInfoLight, R),
    Colour("ColorInfoHigh", &S::ColorInfoHigh, R),
    Colour("ColorInfoDim", &S::ColorInfoDim, R),
    Colour("ColorColorBar", &S::ColorColorBar, R),
    Colour("ColorTreeBackGrd", &S::ColorTreeBackGrd, R),
    Colour("ColorTreeText", &S::ColorTreeText, R),
    Colour("ColorTreeFavorite", &S::ColorTreeFavorite, R),
    Colour("ColorTreeSelected", &S::ColorTreeSelected, R),
    Colour("ColorTreeLine", &S::ColorTreeLine, R),
    Colour("ColorTreeMark", &S::ColorTreeMark, R),
    Int("DisableSS", &S::DisableSS),
    Int("DisablePS", &S::DisablePS),
    Int("WndOnlyOnTop", &S::WndOnlyOnTop),
    Int("WndMainOnTop", &S::WndMainOnTop),
    Int("WndMode", &S::WndMode),
    Int("LogTraces", &S::LogTraces, PROFILE_READ_WRITE, ApplyLogTraces),
    Int("TraceLevel", &S::TraceLevel, PROFILE_READ_WRITE, ApplyTraceLevel),
    Int("ControlsVisible", &S::ControlsVisible),
    Int("ShowEmptyMainNodes", &S::ShowEmptyMainNodes, R),
    Int("TimeOSD", &S::TimeOSD, PROFILE_READ_WRITE, ApplyTimeOSD),
    Int("AlphaOSD", &S::AlphaOSD, PROFILE_READ_WRITE, ApplyAlphaOSD),
    Int("ShowDegrees", &S::ShowDegrees, R),
    Int("ShowFileRemoveDlg", &S::ShowFileRemoveDlg),
};

// "Account" and "Password" of this section are the account's own (LoadControlAccount).
const ProfileValue kControl[] = {
    Int("UseDynamicPIDs", &S::UseDynamicPIDs),
    Int("UseMixerLine", &S::UseMixerLine),
    Int("RenderDolby", &S::RenderDolby),
    Int("RecordDolby", &S::RecordDolby),
    Int("AudioChannels", &S::AudioChannels, PROFILE_READ_WRITE, ApplyAudioChannels),
    Int("SplitSizeMB", &S::SplitSizeMB),
    Int("TVPicShowMode", &S::TVPicShowMode),
    Int("RecordFormat", &S::RecordFormat),
    Int("AutoPlayNextFile", &S::AutoPlayNextFile),
    Int("TimerOffsetStart", &S::TimerOffsetStart),
    Int("TimerOffsetEnd", &S::TimerOffsetEnd),
    Int("OstrelOffset", &S::OstrelOffset),
    Int("SaveUserPassword", &S::SaveUserPassword),
    Int("FirstStart", &S::FirstStart),
    Int("MuteAllApps", &S::MuteAllApps),
    Int("UseSharedAntenna", &S::UseSharedAntenna),
    Int("UseSingleCPU", &S::UseSingleCPU),
    Int("TimerOption", &S::TimerOption, PROFILE_READ_WRITE, ApplyTimerOption),
};

// The table sets no limits here; in particular it does not hold "RCType" to the types 1 to 8 that
// IRemoteTransTable::InitKeyMapRC names.
const ProfileValue kRemote[] = {
    Int("RCType", &S::RCType),
    Int("IRReceiverType", &S::IRReceiverType),
    Int("HasRemoteControl", &S::HasRemoteControl),
    Text("LircHostAddress", &S::LircHostAddress),
    Int("LircHostPort", &S::LircHostPort),
    Int("RCEmptyMap", &S::RCEmptyMap),
};

// "CountryIdx" has to stay ahead of "CaptureX" and "CaptureY". Its rule sets both sizes from the
// country, and a stored size read afterwards can still replace them; in the reverse order the
// country would overwrite the stored size.
const ProfileValue kAnalog[] = {
    Int("TunerInput", &S::TunerInput),
    Int("RecordProfile", &S::RecordProfile),
    Int("VideoInput", &S::VideoInput),
    Int("CountryIdx", &S::CountryIdx, PROFILE_READ_WRITE, CountryIndex),
    Int("CaptureX", &S::CaptureX, R),
    Int("CaptureY", &S::CaptureY, R),
};

// "CableSymbModIdx" is kept as text, not as a number, in spite of its name.
const ProfileValue kChannelSearch[] = {
    Text("IniFileName", &S::IniFileName),
    Int("FastScan", &S::FastScan),
    Int("ActiveAntennaPower", &S::ActiveAntennaPower),
    Text("CableSymbModIdx", &S::CableSymbModIdx),
};

const ProfileValue kDevice[] = {
    Text("DeviceDigital", &S::DeviceDigital),
    Text("DeviceAnalog", &S::DeviceAnalog),
};

// The values marked R, "CutMode" among them, can be preset in the registry, but a change at run
// time does not get back there through this table.
const ProfileValue kInternal[] = {
    Int("Visible", &S::Visible, R),
    Int("MouseControl", &S::MouseControl),
    Int("EncoderControl", &S::EncoderControl),
    Int("DisplayDrvStatus", &S::DisplayDrvStatus),
    Int("WriteDrvStatus", &S::WriteDrvStatus),
    Int("ExpandedMenu", &S::ExpandedMenu),
    Int("RenameFileDirect", &S::RenameFileDirect),
    Int("ShowIviPropertyDlg", &S::ShowIviPropertyDlg),
    Int("ShowNodesMedia", &S::ShowNodesMedia),
    Int("ShowScanState", &S::ShowScanState),
    Int("GetLockState", &S::GetLockState, R),
    Int("Multifeed", &S::Multifeed, R),
    Int("CutMode", &S::CutMode, R, ApplyCutMode),
};

const ProfileValue kEpg[] = {
    Int("UpdateAllEPGFavorites", &S::UpdateAllEPGFavorites),
};

const ProfileValue kLnb[] = {
    Int("DiseqcRepeat", &S::DiseqcRepeat),
    Int("DiseqcMode", &S::DiseqcMode),
};

// Every entry is R, so the table serves the load alone.
const ProfileValue kLan[] = {
    Int("UseMultiCmd", &S::UseMultiCmd, R),
    Int("UseDiSEqC", &S::UseDiSEqC, R),
    Int("UseLockState", &S::UseLockState, R),
};

}  // namespace

namespace settings_sections {

// Each accessor returns a name and a span over one of the arrays above. The arrays live as long as
// the program, so the span may be kept, and its length comes from the array, so a new entry needs
// no count. Call the accessors only after static initialisation, because the arrays are filled
// through ordinary function calls.
SettingsSection Global() { return {"Settings", kGlobal}; }
SettingsSection Graph() { return {"Settings\\Graph", kGraph}; }
SettingsSection Path() { return {"Settings\\Path", kPath}; }
SettingsSection Win() { return {"Settings\\Win", kWin}; }
SettingsSection Tree() { return {"Settings\\Tree", kTree}; }
SettingsSection Layout() { return {"Settings\\Layout", kLayout}; }
SettingsSection Control() { return {"Settings\\Control", kControl}; }
SettingsSection Remote() { return {"Settings\\Remote", kRemote}; }
SettingsSection Analog() { return {"Settings\\Analog", kAnalog}; }
SettingsSection ChannelSearch() { return {"Settings\\ChannelSearch", kChannelSearch}; }
SettingsSection Device() { return {"Settings\\Device", kDevice}; }
SettingsSection Internal() { return {"Settings\\Internal", kInternal}; }
SettingsSection Epg() { return {"Settings\\EPG", kEpg}; }
SettingsSection Lnb() { return {"Settings\\Lnb", kLnb}; }
SettingsSection Lan() { return {"Settings\\LAN", kLan}; }

}  // namespace settings_sections
