/*
 * Opens a named memory block together with its mutex and holds both until Delete or destruction.
 * Create derives both system names from one block name, opens the block while it holds the mutex,
 * and fills the members only after everything has succeeded, so a failed Create leaves the object
 * as it was. After Delete the object can be created again. Derived classes bracket their access to
 * the data with LockMutex and UnlockMutex, which answer FALSE while nothing is created.
 */
#include "foundation/system/SharedMemory.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/Trace.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/SharedBlock.h"

// LockMutex passes its time-out straight to NamedMutex, so both constants must agree or an
// unlimited wait would turn into a timed one.
static_assert(INFINITE_WAIT == platform::NamedMutex::kNoTimeLimit);

namespace {

// A random (version 4) GUID in its registry text form, 38 characters in braces; empty when the
// system has no random bytes to give.
std::string NewGuidText() {
  uint8_t b[16];
  if (getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) return {};
  // Sets the version and variant bits and keeps the other bits random: A7 becomes 47 here, and FF
  // becomes BF in the next line.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  // 32 hex digits, 4 hyphens, 2 braces and the terminating zero.
  char text[39];
  std::snprintf(text, sizeof text,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                b[14], b[15]);
  return text;
}

}  // namespace

CSharedMemory::CSharedMemory() = default;

CSharedMemory::~CSharedMemory() { Delete(); }

BOOL CSharedMemory::Create(DWORD size, const char* name) {
  if (m_hMapping) {
    TraceErr("CSharedMemory::Create: %s is open already", m_strName.c_str());
    return FALSE;
  }
  // Only a null pointer draws a GUID; an empty text is taken as the name it is.
  std::string blockName = name ? std::string(name) : NewGuidText();
  if (size == 0 || (!name && blockName.empty()) || blockName.size() > MAX_NAME_LENGTH) {
    TraceErr("CSharedMemory::Create: invalid size %u or name", size);
    return FALSE;
  }
  std::string mappingName = "FILE_" + blockName;
  TraceMsg("FileMappingName: %s\n", mappingName.c_str());
  std::string mutexName = "MUTEX_" + blockName;
  TraceMsg("MutexName: %s\n", mutexName.c_str());

  int err = 0;
  std::unique_ptr<platform::NamedMutex> mutex = platform::NamedMutex::Open(mutexName, &err);
  if (mutex && !mutex->Lock()) err = errno;
  if (!mutex || err) {
    std::printf("CreateMutex error: %d\n", err);
    std::fflush(stdout);
    return FALSE;
  }
  // Opened under the mutex: nobody writes into a new block before its creator holds it.
  std::unique_ptr<platform::SharedBlock> block =
      platform::SharedBlock::Open(mappingName, size, &err);
  // Released before the block is checked, so the failure return does not leave with the mutex
  // held.
  mutex->Unlock();
  if (!block) {
    TraceErr("CSharedMemory::Create: %s cannot be opened: %s", mappingName.c_str(),
             std::strerror(err));
    return FALSE;
  }
  m_pData = static_cast<BYTE*>(block->Data());
  m_dwSize = size;
  m_bFirstInstance = block->Created() ? TRUE : FALSE;
  m_hMapping = std::move(block);
  m_strName = blockName;
  m_hMutex = std::move(mutex);
  return TRUE;
}

BOOL CSharedMemory::Delete() {
  // The destructor comes through here too, so an object that was never created also writes this
  // line when it dies.
  if (!m_hMapping) {
    WriteDebugOutput("\nCSharedMemory::Delete () m_hMapping = NULL   SharedMemory not Create?");
    return FALSE;
  }
  if (!m_pData) {
    WriteDebugOutput("\nCSharedMemory::Delete () p = NULL   SharedMemory not Create?");
    return FALSE;
  }
  if (!m_hMutex) {
    WriteDebugOutput("\nCSharedMemory::Delete () AfxIsValidAddress() = FALSE");
    return FALSE;
  }
  m_dwSize = 0;
  m_strName.clear();
  m_hMutex.reset();
  // Cleared before the block is closed, because it points into the block's memory.
  m_pData = nullptr;
  m_hMapping.reset();
  m_bFirstInstance = FALSE;
  return TRUE;
}

BOOL CSharedMemory::LockMutex(DWORD timeoutMs) {
  return m_hMutex && m_hMutex->Lock(timeoutMs) ? TRUE : FALSE;
}

BOOL CSharedMemory::UnlockMutex() { return m_hMutex && m_hMutex->Unlock() ? TRUE : FALSE; }
