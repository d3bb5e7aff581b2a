// The two sections the registry helper carries: the scheduled-job account and the guide
// favourites.
#include <charconv>
#include <cstring>
#include <map>

#include "foundation/system/Registry.h"
#include "foundation/Trace.h"
#include "settings/BDASettings.h"

namespace {

// What the indexed string reader takes: REG_SZ or REG_EXPAND_SZ of at most 520 bytes.
constexpr size_t kIndexedTextSize = 520;

// The index a value name stands for: the decimal form the writer uses, 1..65535; 0 for any
// other name.
WORD IndexOf(const std::string& name) {
  unsigned value = 0;
  const char* end = name.data() + name.size();
  auto [ptr, ec] = std::from_chars(name.data(), end, value);
  if (ec != std::errc() || ptr != end || name[0] == '0' || value > 0xFFFF) return 0;
  return static_cast<WORD>(value);
}

// The indexed texts of the key in one walk, so a count the user's registry inflated costs no
// registry look-up per missing index.
std::map<WORD, std::string> ReadIndexedTexts(const std::string& key) {
  std::map<WORD, std::string> texts;
  platform::RegKey k;
  if (platform::RegKey::Open(RegRoot::CurrentUser, key, k) != platform::REG_OK) return texts;
  std::string name;
  DWORD type = 0;
  std::vector<BYTE> data;
  for (DWORD i = 0; k.EnumValue(i, name, &type, &data) == platform::REG_OK; ++i) {
    const WORD index = IndexOf(name);
    const bool text = type == platform::REG_TYPE_SZ || type == platform::REG_TYPE_EXPAND_SZ;
    if (index == 0 || !text || data.size() > kIndexedTextSize) continue;
    const char* chars = reinterpret_cast<const char*>(data.data());
    texts[index] = std::string(chars, strnlen(chars, data.size()));
  }
  return texts;
}

// Deletes the values "1" to `count` that exist.
void DeleteIndexedValues(const std::string& key, WORD count) {
  platform::RegKey k;
  if (platform::RegKey::Open(RegRoot::CurrentUser, key, k) != platform::REG_OK) return;
  std::vector<std::string> doomed;
  std::string name;
  for (DWORD i = 0; k.EnumValue(i, name, nullptr, nullptr) == platform::REG_OK; ++i) {
    const WORD index = IndexOf(name);
    if (index >= 1 && index <= count) doomed.push_back(name);
  }
  for (const std::string& n : doomed) k.DeleteValue(n);
}

}  // namespace

void CBDASettings::LoadControlAccount() {
  const std::string key = GetReceiverKey("Settings\\Control");
  CRegistry registry;
  if (!registry.ReadString(key.c_str(), "Account", Account)) Account.clear();
  // Nothing stored can be turned back into a password (see SaveControlAccount).
  Password.clear();
}

BOOL CBDASettings::SaveControlAccount() {
  const std::string key = GetReceiverKey("Settings\\Control");
  CRegistry registry;
  BOOL ok = registry.WriteString(key.c_str(), "Account", Account);
  // Linux keeps no per-user secret store and the jobs need no password: an empty value is
  // stored, whatever the member holds, and overwrites one an older installation left.
  ok &= registry.WriteBinary(key.c_str(), "Password", "", 0);
  if (!ok) TraceErr("CBDASettings::SaveControlAccount() cannot write %s", key.c_str());
  return ok;
}

void CBDASettings::LoadEpgFavorites() {
  const std::string key = GetReceiverKey("Settings\\EPG\\Favorites");
  m_arrEpgFavorites.clear();
  CRegistry registry;
  WORD count = 0;
  if (!registry.ReadIndexedWORD(key.c_str(), 0, count)) return;
  const std::map<WORD, std::string> texts = ReadIndexedTexts(key);
  for (const auto& [index, text] : texts)
    if (index <= count) m_arrEpgFavorites.push_back(text);
}

BOOL CBDASettings::SaveEpgFavorites() {
  const std::string key = GetReceiverKey("Settings\\EPG\\Favorites");
  CRegistry registry;
  WORD oldCount = 0;
  if (registry.ReadIndexedWORD(key.c_str(), 0, oldCount)) DeleteIndexedValues(key, oldCount);
  size_t count = m_arrEpgFavorites.size();
  if (count > 0xFFFF) {
    TraceErr("CBDASettings::SaveEpgFavorites() %zu favourites, only 65535 are kept", count);
    count = 0xFFFF;
  }
  BOOL ok = registry.WriteIndexedWORD(key.c_str(), 0, static_cast<WORD>(count));
  for (size_t i = 0; i < count; ++i)
    ok &= registry.WriteIndexedString(key.c_str(), static_cast<WORD>(i + 1), m_arrEpgFavorites[i]);
  if (!ok) TraceErr("CBDASettings::SaveEpgFavorites() cannot write %s", key.c_str());
  return ok;
}
