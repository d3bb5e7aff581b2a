/*
 * Keeps one LNB record in the registry and turns it into a DiSEqC request for the tuner. Load and
 * Save move the fields between the object and the subkey named after the record. SetDiseqcPos
 * chooses the switch input and type, and SendDiseqc later derives the command, the burst and the
 * tone-burst flag from those two fields, so they must be loaded or set before sending.
 * PositionOption is set and stored here, but SendDiseqc does not read it.
 */
#include "settings/Lnb.h"

#include <iterator>

#include "foundation/system/Registry.h"
#include "foundation/Trace.h"
#include "platform/devices/Diseqc.h"

namespace diseqc = platform::diseqc;

namespace {

constexpr unsigned kMaxOrbitalPos = 3600;
constexpr int kTypeToneBurst = 1;

// The tuner input range of each switch input: position in the low byte, option in the second.
constexpr int kPositionOptions[] = {0, 1, 256, 257};

std::string LnbKeyPath(const std::string& key, const std::string& name) {
  return key + "\\" + name;
}

void ReadInt(CRegistry& registry, const std::string& path, const char* name, int& field) {
  DWORD value = 0;
  // A missing value leaves the field as it was. Negative numbers survive the unsigned storage: -1
  // is saved as 0xFFFFFFFF and comes back as -1.
  if (registry.ReadDWORD(path, name, value)) field = static_cast<int>(value);
}

// The command's position and option bits of a switch input, and the burst that selects it
// on a tone-burst record (inputs 2 and 3 have none).
CLnb::Burst SwitchInputOf(int typeDiseqcPos, bool toneBurst, diseqc::SwitchInput& input) {
  // The input number is read as two bits: 1 sets the position, 2 the option, 3 both. Any other
  // number is traced and leaves both bits clear with no burst, and the caller still sends.
  switch (typeDiseqcPos) {
    case 0: return toneBurst ? CLnb::BURST_A : CLnb::BURST_NONE;
    case 1: input.positionB = true; return toneBurst ? CLnb::BURST_B : CLnb::BURST_NONE;
    case 2: input.optionB = true; return CLnb::BURST_NONE;
    case 3: input.positionB = input.optionB = true; return CLnb::BURST_NONE;
    default: TraceErr("CLnb::SendDiseqc() Invalid DiseqcPos!"); return CLnb::BURST_NONE;
  }
}

}  // namespace

// Both ends count: 0 and 3600 pass, 3601 does not.
BOOL IsValidOrbitalPos(unsigned position) { return position <= kMaxOrbitalPos; }

// Fields are copied one by one, so a new field must be added here too. Use22kHz and ToneBurst
// travel with a copy although Load and Save leave them out.
CLnb& CLnb::Copy(const CLnb& other) {
  LowOscillator = other.LowOscillator;
  HighOscillator = other.HighOscillator;
  LNBSwitch = other.LNBSwitch;
  PositionOption = other.PositionOption;
  OrbitalPos = other.OrbitalPos;
  DiseqcType = other.DiseqcType;
  LnbName = other.LnbName;
  Use22kHz = other.Use22kHz;
  LNBType = other.LNBType;
  TypeDiseqcPos = other.TypeDiseqcPos;
  TypeDiseqc = other.TypeDiseqc;
  Repeat = other.Repeat;
  ToneBurst = other.ToneBurst;
  return *this;
}

void CLnb::Load(const std::string& key, const std::string& name) {
  // Without a key or a name every field keeps its value, and the caller learns of it only from the
  // trace.
  if (key.empty() || name.empty()) {
    TraceErr("CLnb::Load() failed!");
    return;
  }
  const std::string path = LnbKeyPath(key, name);
  CRegistry registry;
  ReadInt(registry, path, "LowOscillator", LowOscillator);
  ReadInt(registry, path, "HighOscillator", HighOscillator);
  ReadInt(registry, path, "LNBSwitch", LNBSwitch);
  ReadInt(registry, path, "PositionOption", PositionOption);
  registry.ReadWORD(path.c_str(), "OrbitalPos", OrbitalPos);
  ReadInt(registry, path, "DiseqcType", DiseqcType);
  registry.ReadString(path, "LnbName", LnbName);
  // These three have always been read into zeroed values, so a missing one resets its field.
  LNBType = TypeDiseqcPos = TypeDiseqc = 0;
  ReadInt(registry, path, "LNBType", LNBType);
  // Repeat is not zeroed beforehand, so a missing value keeps what the field held.
  ReadInt(registry, path, "Repeat", Repeat);
  ReadInt(registry, path, "TypeDiseqcPos", TypeDiseqcPos);
  ReadInt(registry, path, "TypeDiseqc", TypeDiseqc);
}

BOOL CLnb::Save(const std::string& key, const std::string& name) const {
  if (key.empty() || name.empty()) {
    TraceErr("CLnb::Save() failed! No registry key.");
    return FALSE;
  }
  const std::string path = LnbKeyPath(key, name);
  CRegistry r;
  auto dword = [&](const char* value, int field) {
    return r.WriteDWORD(path, value, static_cast<DWORD>(field));
  };
  // The chain stops at the first failed write. The values before it stay written, so FALSE can
  // leave a key that mixes new and old values.
  const bool ok = dword("LowOscillator", LowOscillator) &&
                  dword("HighOscillator", HighOscillator) && dword("LNBSwitch", LNBSwitch) &&
                  dword("PositionOption", PositionOption) &&
                  r.WriteWORD(path.c_str(), "OrbitalPos", OrbitalPos) &&
                  dword("DiseqcType", DiseqcType) && r.WriteString(path, "LnbName", LnbName) &&
                  dword("LNBType", LNBType) && dword("Repeat", Repeat) &&
                  dword("TypeDiseqcPos", TypeDiseqcPos) && dword("TypeDiseqc", TypeDiseqc);
  if (!ok) TraceErr("CLnb::Save() cannot write %s", path.c_str());
  return ok ? TRUE : FALSE;
}

void CLnb::SetDiseqcPos(int input, int type) {
  if (input >= 0 && input < static_cast<int>(std::size(kPositionOptions)))
    PositionOption = kPositionOptions[input];
  else
    TraceErr("CLnb::SetDiseqcPos() Invalid DiseqcPos!");
  TypeDiseqcPos = input;
  TypeDiseqc = type;
  // This comes last because type 0 overrides the table: input 3 gives 257 (position 1, option 1)
  // with type 1, but -1 with type 0.
  if (type == 0) PositionOption = -1;
}

BOOL CLnb::SendDiseqc(BDAAPI_HANDLE device, int polarisation, unsigned frequencyKHz) {
  if (device == BDAAPI_INVALID_HANDLE) {
    TraceMsg("CLnb::SendDiseqc() INVALID_HANDLE_VALUE");
    return FALSE;
  }
  // Worked out anew on each send, so a type changed by Load or SetDiseqcPos takes effect without
  // further steps.
  ToneBurst = TypeDiseqc == kTypeToneBurst;
  if (polarisation < 1 || polarisation > 4) {
    TraceErr("CLnb::SendDiseqc() Invalid Polarisation!");
    return FALSE;
  }
  diseqc::SwitchInput input;
  const Burst burst = SwitchInputOf(TypeDiseqcPos, ToneBurst != 0, input);
  // A frequency equal to the switch point counts as high: with LNBSwitch at 11700000, 11699999 is
  // low and 11700000 is high.
  const bool high = frequencyKHz >= static_cast<unsigned>(LNBSwitch);
  const diseqc::Command command =
      diseqc::CommittedSwitch(high, polarisation == 1 || polarisation == 3, input);
  // A tone-burst record sends the burst alone.
  const BYTE length = ToneBurst ? 0 : static_cast<BYTE>(command.size());
  // The first byte is printed leftmost, so E0 10 38 F0 shows as 0xE01038F0. The trace shows the
  // built command even when a tone-burst record sends none of it.
  TraceMsg("CLnb::SendDiseqc() DiSEqC 0x%08X", static_cast<unsigned>(command[0]) << 24 |
                                                    static_cast<unsigned>(command[1]) << 16 |
                                                    static_cast<unsigned>(command[2]) << 8 |
                                                    command[3]);
  // Type 1 with input 1 passes length 0 and BURST_B; any other type passes the full command and
  // BURST_NONE.
  const int result = bdaapiSetDiSEqCMsg(device, command.data(), length, static_cast<BYTE>(Repeat),
                                        burst, static_cast<BYTE>(polarisation));
  if (result != BDAAPI_OK) {
    TraceErr("CLnb::SendDiseqc() bdaapiSetDiSEqCMsg failed (%d)", result);
    return FALSE;
  }
  return TRUE;
}
