/*
 * Keeps a table in named shared memory that shows which running program uses which device slot.
 * Add writes this process's program path, instance name and process id into a slot, Del zeroes it,
 * and GetInstance reports the holder after checking that the recorded process still runs the
 * recorded program. All three find the slot through SlotAt and touch its bytes only while a
 * TableLock holds the mutex shared by the processes. The constructor has to get the block first;
 * without it SlotAt gives null and the three answer FALSE.
 */
#include "foundation/system/DeviceInstanceCheck.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "foundation/Trace.h"
#include "platform/ipc/ProcessIdentity.h"
#include "platform/messages/MessageNames.h"

namespace {

// What a slot holds, read without trusting it: another process, or a foreign program, may
// have written anything there.
struct SlotContent {
  std::string path;
  std::string name;
  DWORD holder = 0;
  bool terminated = true;  // both texts end within their 260 bytes
};

// The search stops after 260 bytes, so a field without a zero cannot pull the next field into its
// text. The flag is only ever set to false here, which lets ReadSlot pass the same flag for both
// texts and learn whether either was bad.
std::string BoundedText(const BYTE* field, bool& terminated) {
  const void* end = std::memchr(field, 0, CDeviceInstanceCheck::TEXT_SIZE);
  if (!end) terminated = false;
  size_t length = end ? static_cast<size_t>(static_cast<const BYTE*>(end) - field)
                      : CDeviceInstanceCheck::TEXT_SIZE;
  return std::string(reinterpret_cast<const char*>(field), length);
}

SlotContent ReadSlot(const BYTE* slot) {
  SlotContent c;
  c.path = BoundedText(slot, c.terminated);
  c.name = BoundedText(slot + CDeviceInstanceCheck::INSTANCE_OFFSET, c.terminated);
  const BYTE* h = slot + CDeviceInstanceCheck::HOLDER_OFFSET;
  // Built byte by byte, lowest first, so the result depends on neither the machine's byte order
  // nor alignment: 0x39 0x30 0 0 gives 12345.
  c.holder = DWORD(h[0]) | DWORD(h[1]) << 8 | DWORD(h[2]) << 16 | DWORD(h[3]) << 24;
  return c;
}

void WriteHolder(BYTE* slot, DWORD holder) {
  BYTE* h = slot + CDeviceInstanceCheck::HOLDER_OFFSET;
  for (int i = 0; i < 4; ++i) h[i] = static_cast<BYTE>(holder >> (8 * i));
}

// Tells a free slot from one with leftovers, so that GetInstance warns and clears only when there
// is something to clear.
bool IsZero(const BYTE* slot) {
  for (DWORD i = 0; i < CDeviceInstanceCheck::SLOT_SIZE; ++i)
    if (slot[i]) return false;
  return true;
}

// The slot is held when its texts are whole and set and its process still runs its program.
bool HeldByLiveProcess(const SlotContent& c) {
  if (!c.terminated || c.path.empty() || c.name.empty()) return false;
  // The lookup takes an int, and an id above INT_MAX would become negative in the cast.
  if (c.holder == 0 || c.holder > static_cast<DWORD>(INT_MAX)) return false;
  // A lookup that yields an empty path cannot match, because an empty recorded path was turned
  // away above.
  return platform::ProgramPathOfProcess(static_cast<int>(c.holder)) == c.path;
}

// Holds the table's mutex for a scope.
class TableLock {
 public:
  // Taking the lock can fail, so a user of this class has to test Held() before touching a slot.
  explicit TableLock(CDeviceInstanceCheck& table) : m_table(table), m_held(table.Lock()) {}
  ~TableLock() {
    if (m_held) m_table.Unlock();
  }
  // A copy would release the same lock a second time.
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
  bool Held() const { return m_held; }

 private:
  CDeviceInstanceCheck& m_table;
  BOOL m_held;
};

}  // namespace

CDeviceInstanceCheck::CDeviceInstanceCheck(const char* name) {
  if (!name) {
    TraceErr("CDeviceInstanceCheck: pszName = NULL");
    return;
  }
  m_strMessageName = std::string("MSG_") + name;
  TraceMsg("CDeviceInstanceCheck: MessageName: %s", m_strMessageName.c_str());
  // Registered before the table is opened, so the message id is set even when Create fails.
  m_uMsgInstanceCheck = platform::RegisterMessageName(m_strMessageName);
  if (!Create(TABLE_SIZE, name)) {
    TraceErr("CDeviceInstanceCheck: pszName = NULL");
    return;
  }
  // A block made by Create is zero-filled under the mutex: it needs no clearing.
  if (IsFirstInstance())
    TraceMsg("CDeviceInstanceCheck::CDeviceInstanceCheck (FirstInstance)\n");
  else
    TraceMsg("CDeviceInstanceCheck::CDeviceInstanceCheck");
}

CDeviceInstanceCheck::~CDeviceInstanceCheck() { m_strMessageName.clear(); }

BOOL CDeviceInstanceCheck::Lock() { return GetData() ? LockMutex() : FALSE; }

BOOL CDeviceInstanceCheck::Unlock() { return UnlockMutex(); }

int CDeviceInstanceCheck::GetSharedMemoryOffset(int category, WORD index) const {
  int offset;
  switch (category) {
    case 1: offset = 0; break;
    case 2: offset = CATEGORY_SIZE; break;
    case 3: offset = 2 * CATEGORY_SIZE; break;
    // Category 6 has the fourth region, so an offset cannot be computed from the category number
    // alone.
    case 6: offset = 3 * CATEGORY_SIZE; break;
    default:
      TraceErr("CDeviceInstanceCheck::GetSharedMemoryOffset Invalid Device Category!\t");
      return -1;
  }
  // The index is only checked here; SlotAt adds its share. Category 2 with index 3 ends up at 4192
  // + 3 * 524 = 5764.
  return index < SLOT_COUNT ? offset : -1;
}

BYTE* CDeviceInstanceCheck::SlotAt(int category, WORD index) const {
  // A smaller block would let the last slots reach past its end: category 6, index 7 ends exactly
  // at byte 16768.
  if (!GetData() || GetSize() < TABLE_SIZE) return nullptr;
  int offset = GetSharedMemoryOffset(category, index);
  return offset < 0 ? nullptr : GetData() + offset + index * SLOT_SIZE;
}

std::string CDeviceInstanceCheck::GetProgramPath() const { return platform::OwnProgramPath(); }

BOOL CDeviceInstanceCheck::Add(int category, WORD index, const char* instanceName) {
  // The longest name accepted has 259 characters, which leaves one byte for the terminating zero.
  if (index >= SLOT_COUNT || !instanceName || strnlen(instanceName, TEXT_SIZE) >= TEXT_SIZE)
    return FALSE;
  BYTE* slot = SlotAt(category, index);
  if (!slot) return FALSE;
  std::string path = GetProgramPath();
  if (path.empty() || path.size() >= TEXT_SIZE) {
    TraceErr("CDeviceInstanceCheck::Add(%u) the program path (%zu characters) does not fit",
             index, path.size());
    return FALSE;
  }
  DWORD holder = static_cast<DWORD>(getpid());
  {
    TableLock lock(*this);
    if (!lock.Held()) return FALSE;
    // The copies below leave out the terminating zeros, so this clearing supplies them. It also
    // removes the rest of a longer earlier entry.
    std::memset(slot, 0, SLOT_SIZE);
    std::memcpy(slot, path.c_str(), path.size());
    std::memcpy(slot + INSTANCE_OFFSET, instanceName, std::strlen(instanceName));
    WriteHolder(slot, holder);
  }
  TraceMsg("CDeviceInstanceCheck::Add(%u) %u %s %s\n", index, holder, instanceName,
           path.c_str());
  return TRUE;
}

BOOL CDeviceInstanceCheck::Del(int category, WORD index) {
  if (index >= SLOT_COUNT) return FALSE;
  BYTE* slot = SlotAt(category, index);
  if (!slot) return FALSE;
  TableLock lock(*this);
  if (!lock.Held()) return FALSE;
  // Read before the clearing so that the trace can still name the former holder.
  SlotContent old = ReadSlot(slot);
  TraceMsg("CDeviceInstanceCheck::Del(%u) %u %s %s\n", index, old.holder, old.name.c_str(),
           old.path.c_str());
  std::memset(slot, 0, SLOT_SIZE);
  return TRUE;
}

BOOL CDeviceInstanceCheck::GetInstance(int category, WORD index, std::string* programPath,
                                       std::string* instanceName) {
  // Emptied before the first check, so every FALSE below leaves both strings empty.
  if (programPath) programPath->clear();
  if (instanceName) instanceName->clear();
  if (index >= SLOT_COUNT) {
    TraceErr("CDeviceInstanceCheck::GetInstance: Invalid DeviceIndex!");
    return FALSE;
  }
  if (!GetData()) {
    TraceErr("CDeviceInstanceCheck::GetInstance: Invalid Pointer!");
    return FALSE;
  }
  BYTE* slot = SlotAt(category, index);
  if (!slot) return FALSE;
  SlotContent c;
  {
    // Reading, checking and clearing share one lock. If it were released in between, another
    // process could add itself and have its fresh entry wiped as stale.
    TableLock lock(*this);
    if (!lock.Held()) return FALSE;
    c = ReadSlot(slot);
    if (!HeldByLiveProcess(c)) {
      if (!IsZero(slot)) {
        // Left by a process that died, or written by something that is not us.
        TraceWarning("CDeviceInstanceCheck::GetInstance(%u) clears the stale slot of process %u",
                     index, c.holder);
        std::memset(slot, 0, SLOT_SIZE);
      }
      return FALSE;
    }
  }
  // The copy in c is private to this call, so it can be used after the lock is released.
  if (programPath) *programPath = c.path;
  if (instanceName) *instanceName = c.name;
  TraceMsg("CDeviceInstanceCheck::GetInstance(%u) %u %s %s\n", index, c.holder, c.name.c_str(),
           c.path.c_str());
  return TRUE;
}
