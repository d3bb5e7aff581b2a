// The LNB map: LNB records keyed by their registry name, found by orbital position.
#include "foundation/Trace.h"
#include "settings/BDASettings.h"
#include "settings/Lnb.h"

namespace {

constexpr const char* kLnbMissing = "Error! CBDASettings::GetParamLNB() failed! SetDefault LNB-Settings";

using LnbMap = std::map<std::string, std::unique_ptr<CLnb>>;

// The first entry whose record has the orbital position of the argument's low 16 bits.
LnbMap::const_iterator FindByPosition(const LnbMap& map, LONG orbitalPosition) {
  const WORD position = static_cast<WORD>(orbitalPosition & 0xFFFF);
  for (auto it = map.begin(); it != map.end(); ++it)
    if (it->second && it->second->OrbitalPos == position) return it;
  TraceMsg("%s", kLnbMissing);
  return map.end();
}

}  // namespace

BOOL CBDASettings::GetParamLNB(LONG orbitalPosition, CLnb*& lnb) {
  const auto it = FindByPosition(m_mapLnb, orbitalPosition);
  if (it == m_mapLnb.end()) return FALSE;
  lnb = it->second.get();
  return TRUE;
}

std::string CBDASettings::GetLnbName(LONG orbitalPosition) {
  const auto it = FindByPosition(m_mapLnb, orbitalPosition);
  return it == m_mapLnb.end() ? std::string() : it->first;
}

void CBDASettings::SetLnbAt(const std::string& key, std::unique_ptr<CLnb> lnb) {
  m_mapLnb[key] = std::move(lnb);
}

BOOL CBDASettings::RemoveLnb(const std::string& key) { return m_mapLnb.erase(key) != 0; }

void CBDASettings::ClearLnbMap(BOOL all) {
  if (all) {
    m_mapLnb.clear();
    return;
  }
  std::erase_if(m_mapLnb, [](const auto& entry) {
    return !entry.second || entry.second->OrbitalPos != 0;
  });
}
