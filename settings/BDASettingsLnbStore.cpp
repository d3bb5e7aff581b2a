// The LNB map's registry form: the numbered list of entry keys and one subkey per record.
#include <cstdio>

#include "foundation/system/Registry.h"
#include "foundation/Trace.h"
#include "platform/registry/Registry.h"
#include "settings/BDASettings.h"
#include "settings/Lnb.h"

namespace {

// Writes the LNB map under the receiver's registry key and reads it back. Saving drops the old
// tree, stores each entry key as a numbered value and lets the record save itself under that key.
// Loading walks the same numbers from 1 until one cannot be read. The dummy record is never
// stored; each load makes it anew.
constexpr const char* kDummyName = "Dummy";

std::string NumberedName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "LNB%04d", n);
  return name;
}

}  // namespace

std::string CBDASettings::GetLnbKey() const { return GetReceiverKey("Settings\\Lnb"); }

BOOL CBDASettings::SaveLnbMap() {
  const std::string lnbKey = GetLnbKey();
  // Without this, a shorter map would leave old numbers behind: saving 3 LNBs over 5 would bring
  // LNB0004 and LNB0005 back at the next load. On a first save there is no tree, which is no
  // error.
  const platform::RegResult deleted = platform::DeleteKeyTree(platform::RegRoot::CurrentUser, lnbKey);
  BOOL ok = TRUE;
  if (deleted != platform::REG_OK && deleted != platform::REG_NOT_FOUND) {
    TraceErr("CBDASettings::SaveLnbMap() cannot delete %s (%d)", lnbKey.c_str(), deleted);
    ok = FALSE;
  }
  CRegistry registry;
  int n = 1;
  for (const auto& [key, lnb] : m_mapLnb) {
    // Skipped before the count goes up, so a skipped entry leaves no gap at which LoadLnbMap()
    // would stop.
    if (!lnb || key == CLnb::DUMMY_KEY) continue;
    if (!registry.WriteString(lnbKey, NumberedName(n), key) || !lnb->Save(lnbKey, key)) {
      TraceErr("CBDASettings::SaveLnbMap() cannot write the LNB %s", key.c_str());
      ok = FALSE;
    }
    ++n;
  }
  return ok;
}

int CBDASettings::LoadLnbMap() {
  ClearLnbMap(TRUE);
  auto dummy = std::make_unique<CLnb>();
  dummy->LnbName = kDummyName;
  dummy->OrbitalPos = 0;
  SetLnbAt(CLnb::DUMMY_KEY, std::move(dummy));

  const std::string lnbKey = GetLnbKey();
  CRegistry registry;
  std::string key;
  for (int n = 1; registry.ReadString(lnbKey, NumberedName(n), key); ++n) {
    if (key.empty()) {
      // Nothing to key the record by; the numbers after it still count.
      TraceWarning("CBDASettings::LoadLnbMap() %s is empty", NumberedName(n).c_str());
      continue;
    }
    auto lnb = std::make_unique<CLnb>();
    lnb->Load(lnbKey, key);
    SetLnbAt(key, std::move(lnb));
  }
  return GetLnbCount();
}
