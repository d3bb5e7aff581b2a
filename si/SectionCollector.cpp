/*
 * Turns the sections delivered by the section filter into complete tables for glbSILibController.
 * OnDataArrival goes from cheap tests to dear ones: the header, a lock-free lookup in m_complete,
 * a lookup in m_pTrees under the controller's lock, the CRC, and only then the copy into a node.
 * The section that fills a node's last gap triggers dispatch, after which the payloads are freed
 * and the table is entered in m_complete. That array is a shortcut for m_pTrees, so a new version
 * or a Reset has to clear both. The filter's interface is guarded separately, by m_InterfaceLock.
 */
#include "si/SectionCollector.h"

#include "foundation/Trace.h"
#include "platform/ts/Section.h"
#include "si/SILibController.h"

namespace {

namespace ts = platform::ts;

DWORD NodeKey(BYTE tableId, WORD extension) { return (DWORD(tableId) << 16) | extension; }

bool IsLongForm(BYTE tableId) { return tableId < 0x70 || tableId == 0x7F; }

// Two tables can fall on one slot, where the later one overwrites the earlier. The earlier loses
// just the shortcut, as m_pTrees still recognises its repeats under the lock.
size_t CompleteSlot(BYTE tableId, WORD extension) {
  return (NodeKey(tableId, extension) * 0x9E3779B1u) >> 22;  // the top 10 bits: 1024 slots
}

// A complete node's entry without its last section number (the low 8 bits).
uint64_t CompleteTag(BYTE tableId, WORD extension, BYTE version) {
  // Bit 32 is a marker that keeps table 0, extension 0, version 0 apart from the 0 of an empty
  // slot. Table 0x42, extension 0x0401, version 5 gives 0x142040105.
  return uint64_t(1) << 32 | uint64_t(tableId) << 24 | uint64_t(extension) << 8 | version;
}

// Where the payload starts and how long it is, by table id; FALSE when section_length is
// below what the table id's header needs.
bool PayloadOf(SectionHeader& h, int& payloadLength) {
  const int sectionLength = h.m_wSectionLength;
  switch (h.m_cTableID) {
    case 0x70:  // TDT
    case 0x71:  // RST
      h.m_wPayloadOffset = 3;
      payloadLength = sectionLength;
      return true;
    case 0x72:  // ST
      h.m_wPayloadOffset = 0;
      payloadLength = sectionLength;
      return true;
    case 0x73:  // TOT: without its CRC
      h.m_wPayloadOffset = 3;
      payloadLength = sectionLength - 4;
      return payloadLength >= 0;
    case 0x7E:  // DIT: the one byte after the length
      h.m_wPayloadOffset = 3;
      payloadLength = 1;
      return sectionLength >= 1;
    default:
      if (IsLongForm(h.m_cTableID)) {
        h.m_wPayloadOffset = 8;
        // The 9 bytes are the 5 header bytes after section_length and the 4 of the CRC. A
        // section_length of 13 leaves 4 payload bytes, at offsets 8 to 11 of a 16-byte section.
        payloadLength = sectionLength - 9;
        return payloadLength >= 0;
      }
      h.m_wPayloadOffset = 0;
      payloadLength = 0;
      return true;
  }
}

}  // namespace

void CSectionCollector::OnSectionCallback(const BYTE* section, DWORD length, uintptr_t /*context*/) {
  glbSectionCollector.OnDataArrival(section, length);
}

BOOL CSectionCollector::parseHeader(const BYTE* data, DWORD length, SectionHeader& h) {
  h = SectionHeader{};
  if (length < 3) {
    TraceMsg("CSectionCollector::parseHeader() section of %u bytes has no header", length);
    return FALSE;
  }
  h.m_cTableID = data[0];
  h.m_iSectionSyntaxIndicator = ts::SectionHasSyntax(data) ? TRUE : FALSE;
  h.m_wTotalLength = static_cast<WORD>(ts::SectionTotalLength(data, length));
  h.m_wSectionLength = static_cast<WORD>(h.m_wTotalLength - 3);
  int payloadLength = 0;
  // Bytes after the section's end are accepted, a section cut short is not: a total of 16 passes
  // with 20 bytes received and fails with 15.
  if (!PayloadOf(h, payloadLength) || h.m_wTotalLength > length) {
    TraceMsg("\nError! CSectionCollector::parseHeader() PayloadLength: %i", payloadLength);
    return FALSE;
  }
  h.m_wPayloadLength = static_cast<WORD>(payloadLength);
  // Short-form sections keep 0 as extension, version and both section numbers, so each forms a
  // table of one section.
  if (!IsLongForm(h.m_cTableID)) return TRUE;
  ts::LongSection l;
  if (!ts::ParseLongSection(data, h.m_wTotalLength, &l)) {
    TraceMsg("CSectionCollector::parseHeader() table 0x%02X without the section syntax",
             h.m_cTableID);
    return FALSE;
  }
  // In a CAT these 16 bits are reserved and no extension; with 0 in their place every CAT gets the
  // same node key.
  h.m_wTableIDExtension = h.m_cTableID == 0x01 ? 0 : l.extension;
  h.m_cVersionNumber = l.version;
  h.m_iCurrentNextIndicator = l.current ? TRUE : FALSE;
  h.m_cSectionNumber = l.number;
  h.m_cLastSectionNumber = l.lastNumber;
  if (h.m_cSectionNumber > h.m_cLastSectionNumber) {
    TraceMsg("CSectionCollector::parseHeader() section number %d above last section number %d",
             h.m_cSectionNumber, h.m_cLastSectionNumber);
    return FALSE;
  }
  return TRUE;
}

BOOL CSectionCollector::SectionCrcCheck(const BYTE* data, DWORD length) {
  if (!data) {
    TraceMsg("CSectionCollector::SectionCrcCheck() data_blk_ptr = NULL");
    return FALSE;
  }
  if (length < 3) return FALSE;  // not even a section header
  // A section that carries no CRC passes.
  return ts::SectionHasCrc(data, length) && !ts::SectionCrcChecks(data, length) ? FALSE : TRUE;
}

void CSectionCollector::OnDataArrival(const BYTE* data, DWORD length) {
  if (!glbSILibController.LoopThrough) {
    TraceMsg("CSectionCollector::OnDataArrival() LoopThrough = FALSE");
    return;
  }
  if (!data) {
    TraceMsg("CSectionCollector::OnDataArrival() cIncomingBuffer = NULL");
    return;
  }
  if (length < 1) {
    TraceMsg("CSectionCollector::OnDataArrival() len < 1");
    return;
  }
  if (!m_bIsStarted) return;

  SectionHeader h;
  if (!parseHeader(data, length, h)) return;
  // Most sections of a stream are repeats of sections held already: they are dropped before
  // the CRC, which a repeat would only pass to be dropped anyway; those of a complete table
  // before the lock, too.
  if (IsHeldComplete(h)) return;
  CMyCriticalSection::Guard guard(glbSILibController.GetLock(), "OnDataArrival");
  // Catches what the shortcut misses: repeats in a table still incomplete, or in one whose slot
  // another table took.
  if (checkSectionAlreadyReceived(h)) return;
  if (!SectionCrcCheck(data, h.m_wTotalLength)) return;  // corrupt: dropped without a trace
  // The CRC comes first so that a corrupted version field cannot make addSectionToTree throw away
  // the sections gathered so far.
  CSectionTree* node = addSectionToTree(h, data + h.m_wPayloadOffset);
  // The flag is read again because a Reset may have run while this thread waited for the lock.
  if (!node || !node->IsComplete() || !m_bIsStarted) return;
  dispatch(*node);
  // A handler's client may have reset the collector meanwhile: look the node up again.
  if (CSectionTree* still = findNode(h)) {
    still->FreePayloads();
    if (still->IsComplete()) RememberComplete(*still);
  }
}

bool CSectionCollector::IsHeldComplete(const SectionHeader& h) const {
  const uint64_t entry =
      m_complete[CompleteSlot(h.m_cTableID, h.m_wTableIDExtension)].load(std::memory_order_acquire);
  // The entry 0x14204010503 splits into the tag 0x142040105 and last section 3, so sections 0 to 3
  // of that version are dropped. A single atomic load yields both parts, so they belong to the
  // same table.
  return entry >> 8 == CompleteTag(h.m_cTableID, h.m_wTableIDExtension, h.m_cVersionNumber) &&
         h.m_cSectionNumber <= (entry & 0xFF);
}

void CSectionCollector::RememberComplete(const CSectionTree& node) {
  const uint64_t entry =
      CompleteTag(node.m_cTableID, node.m_wTableIDExtension, node.m_cVersionNumber) << 8 |
      node.m_cLastSectionNumber;
  m_complete[CompleteSlot(node.m_cTableID, node.m_wTableIDExtension)].store(
      entry, std::memory_order_release);
}

void CSectionCollector::ForgetComplete(BYTE tableId, WORD extension) {
  std::atomic<uint64_t>& slot = m_complete[CompleteSlot(tableId, extension)];
  const uint64_t entry = slot.load(std::memory_order_relaxed);
  // The shifts drop version and last section number: 0x14204010503 >> 16 and 0x142040100 >> 8 both
  // give 0x1420401. Another table's entry in the slot stays.
  if (entry >> 16 == CompleteTag(tableId, extension, 0) >> 8)  // this table's, any version
    slot.store(0, std::memory_order_release);
}

CSectionTree* CSectionCollector::findNode(const SectionHeader& h) const {
  auto it = m_pTrees.find(NodeKey(h.m_cTableID, h.m_wTableIDExtension));
  if (it == m_pTrees.end() || !it->second->Matches(h)) return nullptr;
  return it->second.get();
}

BOOL CSectionCollector::checkSectionAlreadyReceived(const SectionHeader& h) const {
  const CSectionTree* node = findNode(h);
  return node && node->IsReceived(h.m_cSectionNumber) ? TRUE : FALSE;
}

CSectionTree* CSectionCollector::addSectionToTree(const SectionHeader& h, const BYTE* payload) {
  std::unique_ptr<CSectionTree>& slot = m_pTrees[NodeKey(h.m_cTableID, h.m_wTableIDExtension)];
  if (slot && !slot->Matches(h)) TraceMsg("CSectionCollector::addSectionToTree gefixt!");
  // A new version replaces the node of the older one, so each version is handed over once.
  if (!slot || !slot->Matches(h)) {
    // With the old entry left in place, a stream that went from version 5 to 6 and back before 6
    // was complete would have its version 5 sections dropped as held, though their node is gone.
    ForgetComplete(h.m_cTableID, h.m_wTableIDExtension);
    slot = std::make_unique<CSectionTree>(h);
  }
  CSectionTree* node = slot.get();
  // Fails when a section numbers higher than the node was built for: a node made for last section
  // 1 has entries 0 and 1, so section 3 of the same version is refused.
  if (!node->Store(h.m_cSectionNumber, payload, h.m_wPayloadLength)) {
    TraceMsg("CSectionCollector::addSectionToTree() section %d beyond last section %d",
             h.m_cSectionNumber, node->m_cLastSectionNumber);
    return nullptr;
  }
  return node;
}

// Runs under the controller's lock. The node's payload bytes are freed once the handler returns,
// so a handler must copy what it wants to keep.
void CSectionCollector::dispatch(CSectionTree& node) {
  CSILibController& c = glbSILibController;
  const BYTE tid = node.m_cTableID;
  switch (tid) {
    case 0x00: c.onNewPAT(&node, m_iTag); return;
    case 0x01: c.onNewCAT(&node, m_iTag); return;
    case 0x02: c.onNewPMT(&node, m_iTag); return;
    case 0x03: c.onNewTSDT(&node, m_iTag); return;
    case 0x40: c.onNewNIT(&node, m_iTag); return;
    case 0x41: c.onNewNITOther(&node, m_iTag); return;
    case 0x42:
    case 0x46: c.onNewSDT(&node, m_iTag); return;
    case 0x4A: c.onNewBAT(&node, m_iTag); return;
    case 0x4C: c.onNewINT(&node, m_iTag); return;
    case 0x70: c.onNewTDT(&node, m_iTag); return;
    case 0x71: c.onNewRST(&node, m_iTag); return;
    case 0x73: c.onNewTOT(&node, m_iTag); return;
    case 0x7E: c.onNewDIT(&node, m_iTag); return;
    case 0x7F: c.onNewSIT(&node, m_iTag); return;
    default:
      if (tid >= 0x4E && tid <= 0x6F) c.onNewEIT(&node, m_iTag);
      return;  // other tables are collected but handed to no one
  }
}

void CSectionCollector::Reset() {
  CMyCriticalSection::Guard guard(glbSILibController.GetLock(), "Reset");
  // Entries left here would make the next scan drop sections of tables whose nodes are gone.
  for (std::atomic<uint64_t>& slot : m_complete) slot.store(0, std::memory_order_release);
  m_pTrees.clear();
  m_bIsStarted = FALSE;
}

BOOL CSectionCollector::SetSectionFilter(ISectionFilterObject* filterObject) {
  ISectionFilterObject* held;
  {
    // Held just for the copy: ReleaseCallback locks this mutex itself, and one thread must not
    // lock a std::mutex twice.
    std::lock_guard<std::mutex> guard(m_InterfaceLock);
    held = m_pFilterObject;
  }
  if (held && held != filterObject) ReleaseCallback();
  if (filterObject) {
    {
      std::lock_guard<std::mutex> guard(m_InterfaceLock);
      m_pFilterObject = filterObject;
    }
    SetCallback();
  }
  return TRUE;
}

LONG CSectionCollector::SetCallback() {
  TraceInfo("CSectionCollector::SetCallback: Call QI for IZorbSiFi");
  std::lock_guard<std::mutex> guard(m_InterfaceLock);
  IZorbSiFi* fi = nullptr;
  // If this fails, an interface held from before is used again; only having neither is an error.
  if (LockIZorbSiFi(&fi)) {
    m_pZorbSiFi = fi;
  } else if (!m_pZorbSiFi) {
    TraceErr("CSectionCollector::SetCallback: Error QI for IZorbSiFi");
    return SIFI_E_POINTER;
  }
  m_pZorbSiFi->SetSectionCallback(&CSectionCollector::OnSectionCallback, 0);
  return 0;
}

LONG CSectionCollector::ReleaseCallback() {
  TraceInfo("CSectionCollector::ReleaseCallback: Call Release for IZorbSiFi");
  IZorbSiFi* fi;
  {
    std::lock_guard<std::mutex> guard(m_InterfaceLock);
    fi = m_pZorbSiFi;
  }
  // Not under the interface lock: the null callback waits for a running callback, and that
  // callback may be waiting for the interface lock to change a filter.
  if (fi) fi->SetSectionCallback(nullptr, 0);
  LONG result = ResetFilters();
  std::lock_guard<std::mutex> guard(m_InterfaceLock);
  UnlockIZorbSiFi(m_pZorbSiFi);
  m_pZorbSiFi = nullptr;
  m_pFilterObject = nullptr;
  return result;
}
