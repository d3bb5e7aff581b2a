// The small operations on single options: checks, derived values, the screen saver, and the
// analog country table.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "foundation/system/SystemInfo.h"
#include "foundation/Trace.h"
#include "settings/BDASettings.h"
#include "settings/CountryTable.h"
#include "settings/ScreenSaverControl.h"
#include "settings/ScreenSize.h"
#include "settings/TransTableApi.h"

namespace {

// One axis of the clamp, on wide numbers so that any stored rectangle is safe.
void ClampAxis(int64_t& low, int64_t& high, int64_t size) {
  // A range longer than the axis takes the whole axis; a shorter one keeps its length and is only
  // moved. With size 1920, -50..200 becomes 0..250 and 1800..2100 becomes 1620..1920.
  if (high - low > size) {
    low = 0;
    high = size;
  }
  if (low < 0) {
    high -= low;
    low = 0;
  }
  if (high > size) {
    low += size - high;
    high = size;
  }
}

const char* DecoderFamilyName(int type) {
  switch (type) {
    case 1: return "CyberLink P-DVD7";
    case 2: return "CyberLink Zorb";
    case 3: return "InterVideo";
    default: return "NONE";
  }
}

const char* VendorName(int type) {
  switch (type) {
    case 1: return "CyberLink";
    case 2: return "InterVideo";
    default: return "NONE";
  }
}

// Type 3 has a decoder name but no demuxer, so it is filtered out before the shared names are
// used.
const char* DemuxerFamilyName(int type) { return type == 3 ? "NONE" : DecoderFamilyName(type); }

constexpr IScreenSaverControl::Mode kSaverModes[] = {IScreenSaverControl::MODE_POWER_OFF,
                                                     IScreenSaverControl::MODE_LOW_POWER,
                                                     IScreenSaverControl::MODE_SCREEN_SAVER};

}  // namespace

void CBDASettings::ClampToScreen(WindowRect& rect) {
  int width = 0;
  int height = 0;
  // When the screen size is not known the rectangle stays as it is.
  if (GetPrimaryScreenSize(width, height)) ClampRect(rect, width, height);
}

void CBDASettings::ClampRect(WindowRect& rect, int screenWidth, int screenHeight) {
  int64_t left = rect.left, right = rect.right, top = rect.top, bottom = rect.bottom;
  ClampAxis(left, right, screenWidth);
  ClampAxis(top, bottom, screenHeight);
  // Within the screen after the clamp, except a rectangle reversed to begin with.
  auto narrow = [](int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  rect = {narrow(left), narrow(top), narrow(right), narrow(bottom)};
}

void CBDASettings::SetFontSize() {
  struct Step {
    WORD itemHeight;
    WORD pointSize;  // tenths of a point
  };
  static constexpr Step kSteps[] = {{13, 72}, {17, 96}, {21, 120}, {25, 144}, {29, 168}};
  const int size = FontSize;
  // A size outside 0 to 4 takes the middle step: item height 21 and 12.0 points.
  const Step& step = kSteps[size >= 0 && size <= 4 ? size : 2];
  m_wTreeItemHeight = step.itemHeight;
  m_wTreeFontSize = step.pointSize;
  m_wInfoFontSize = step.pointSize;
}

int CBDASettings::GetTimeOSDSeconds(int choice) {
  switch (choice) {
    case 1: return 3;
    case 2: return 6;
    case 3: return 10;
    default: return 0;
  }
}

int CBDASettings::SetTimeOSD(int choice) {
  // The choice is stored as an index, not as seconds: 2 is stored as 2 and returns 6, while 7 is
  // stored as 0 and returns 0.
  TimeOSD = choice >= 1 && choice <= 3 ? choice : 0;
  return GetTimeOSDSeconds(TimeOSD);
}

double CBDASettings::SetAlphaOSD(int percent) {
  // The option keeps the clamped percentage and the caller gets the fraction: 10 is stored as 25
  // and returns 0.25.
  AlphaOSD = std::clamp(percent, 25, 100);
  return AlphaOSD / 100.0;
}

int CBDASettings::SetAudioChannels(int count) {
  // Only these counts are accepted; a request for 2 channels, for example, is stored and returned
  // as 1.
  if (count != 1 && count != 6 && count != 7 && count != 8) {
    TraceErr("Error: Illegal AudioChannel!");
    count = 1;
  }
  AudioChannels = count;
  return count;
}

// Type 0 receives on the server's address and resets the network card's; type 1 receives on the
// card's address, so NetcardIP must be set before the call. Other types change nothing and return
// 2.
int CBDASettings::SetTypeLAN(int type) {
  if (type == 0) {
    ReceiveIP = ServerIP;
    NetcardIP = "0.0.0.0";
    return 0;
  }
  if (type == 1) {
    ReceiveIP = NetcardIP;
    return 1;
  }
  return 2;
}

void CBDASettings::InitRemoteControl() {
  if (!m_pRemoteTransTable) {
    TraceInfo("CBDASettings::InitRemoteControl() no remote-control table");
    return;
  }
  // Cleared before RCEmptyMap is looked at, so that an empty map really drops the layouts of an
  // earlier call.
  m_pRemoteTransTable->ClearKeyLayouts();
  if (RCEmptyMap) return;
  const int type = RCType;
  if (type >= 1 && type <= 8)
    m_pRemoteTransTable->InitKeyMapRC(type);
  else
    TraceErr("ERROR: CBDASettings::InitRemoteControl()\nNo valid RC Type!");
}

// Switches off the modes that are active and records each success as a bit in m_bySaverModes.
// RestoreScreenSaver() goes by these bits, so a mode the user had off is not switched on later.
void CBDASettings::DisableScreenSaver() {
  if (!DisableSS) return;
  if (!m_pScreenSaver) {
    TraceInfo("CBDASettings::DisableScreenSaver() no screen-saver control");
    return;
  }
  for (IScreenSaverControl::Mode mode : kSaverModes) {
    // A mode already held stays held once; a mode that is off needs no inhibit.
    if ((m_bySaverModes & mode) || !m_pScreenSaver->IsModeActive(mode)) continue;
    if (m_pScreenSaver->SetModeActive(mode, FALSE))
      m_bySaverModes = static_cast<BYTE>(m_bySaverModes | mode);
    else
      TraceErr("CBDASettings::DisableScreenSaver() cannot inhibit mode 0x%X", mode);
  }
}

// Does not ask DisableSS: modes switched off earlier must come back even if the option has changed
// since.
void CBDASettings::RestoreScreenSaver() {
  const BYTE modes = m_bySaverModes;
  if (modes == 0) return;
  // Cleared before the modes are switched on, so each recorded mode gets one attempt and a second
  // call does nothing.
  m_bySaverModes = 0;
  if (!m_pScreenSaver) {
    TraceErr("CBDASettings::RestoreScreenSaver() no screen-saver control, modes 0x%X stay off",
             modes);
    return;
  }
  for (IScreenSaverControl::Mode mode : kSaverModes) {
    if ((modes & mode) && !m_pScreenSaver->SetModeActive(mode, TRUE))
      TraceErr("CBDASettings::RestoreScreenSaver() cannot switch mode 0x%X on again", mode);
  }
}

void CBDASettings::GetSymbolRateRange(int& min, int& max) {
  min = 50;
  max = 100000000;
}

void CBDASettings::GetFrequencyRange(int& min, int& max) {
  min = 10700000;
  max = 12750000;
}

void CBDASettings::ResetAspectRatio() {
  m_nAspectX = 1;
  m_nAspectY = 1;
}

void CBDASettings::LogDecoderTypes() const {
  TraceInfo("Decoder = %s", DecoderFamilyName(TypeDecoder));
  TraceInfo("H.264 Decoder = %s", DecoderFamilyName(TypeH264Decoder));
  TraceInfo("Encoder = %s", VendorName(TypeEncoder));
  TraceInfo("Splitter = %s", VendorName(TypeSplitter));
  TraceInfo("Demuxer = %s", DemuxerFamilyName(TypeDemuxer));
}

// Replaces stored values outside their range with defaults, some of them without a trace. The
// LastGraph values are only reported, not changed.
void CBDASettings::ValidateSettings() {
  for (int graph : {LastGraph1.load(), LastGraph2.load(), LastGraph3.load(), LastGraph4.load()})
    if (graph != 0 && graph != 1 && graph != 2 && graph != 4 && graph != 8)
      TraceErr("Invalid Settings: LastGraph");
  if (VideoInput < 0 || VideoInput > 3) {
    VideoInput = 0;
    TraceErr("Invalid Settings: VideoInput");
  }
  if (TunerInput != 0 && TunerInput != 1) TunerInput = 0;
  if (WndMode < 0 || WndMode > 2) {
    WndMode = 1;
    TraceErr("Invalid Settings: WndMode");
  }
  // 4 is the fallback itself, so a stored 4 passes through here and stays 4.
  if ((IRReceiverType < 0 || IRReceiverType > 3) && IRReceiverType != 5) IRReceiverType = 4;
  if (LastPIP < 2 || LastPIP > 4) LastPIP = 1;
  // Only 1 and 2 are kept; otherwise the processor decides, 1 for 64-bit and 2 for the rest.
  if (UseMSNetworkProvider < 1 || UseMSNetworkProvider > 2)
    UseMSNetworkProvider = Is64BitProcessor() ? 1 : 2;
  // Linux answers class 5, the current system line: every renderer stays selectable and an
  // unset one becomes 3 (see settings/MediaElementChoice.h for what each one means here).
  int versionClass = 0;
  GetOSVersionClass(versionClass);
  if (VideoRender < 1 || VideoRender > 3) VideoRender = versionClass == 5 ? 3 : 2;
  // Catches a stored 3, which passes the range check above but is allowed only with class 5. With
  // any other class it becomes 2.
  if (VideoRender == 3 && versionClass != 5) VideoRender = 2;
  // Copied last, so that the current inputs start from the corrected values.
  m_nTunerInputCurrent = TunerInput.load();
  m_nVideoInputCurrent = VideoInput.load();
}

int CBDASettings::GetCountryCount() { return kCountryCount; }

// Always fills the row: an unknown index gets the default country's data and the result FALSE. The
// default must therefore be in the table, as its row is used without a check.
BOOL CBDASettings::GetCountryParam(int index, CountryParam& row) {
  const CountryRow* found = FindCountryRow(index);
  const BOOL valid = found != nullptr;
  if (!valid) {
    TraceErr("Error: Illegal country index! Take default Germany.");
    found = FindCountryRow(kDefaultCountry);
  }
  row.nCountryCode = found->code;
  row.nVideoStandard = found->standard;
  std::strncpy(row.szName, found->name, sizeof row.szName - 1);
  // strncpy() writes no terminator when the name fills the buffer; a longer name is cut here.
  row.szName[sizeof row.szName - 1] = '\0';
  return valid;
}

BOOL CBDASettings::IsNTSCCountry(int index) {
  CountryParam row;
  GetCountryParam(index, row);
  // The standard is a set of bits, and one NTSC bit is enough. An unknown index is answered for
  // the default country.
  return (row.nVideoStandard & kNtscStandards) != 0;
}

BOOL CBDASettings::SetCaptureSizeByCountry(int index) {
  const BOOL ntsc = IsNTSCCountry(index);
  // NTSC countries capture 640x480, the others 720x576; both options are overwritten whatever they
  // held.
  CaptureX = ntsc ? 640 : 720;
  CaptureY = ntsc ? 480 : 576;
  return ntsc;
}
