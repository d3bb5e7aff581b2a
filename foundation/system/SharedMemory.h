// A named block of shared memory with its named mutex, open to every process under the same
// platform root that asks for it by name. The block lives while a live process has it open
// (platform::SharedBlock); a new block is zero-filled.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Types.h"

namespace platform {
class NamedMutex;
class SharedBlock;
}  // namespace platform

class CSharedMemory {
 public:
  // The longest block name Create takes.
  static constexpr size_t MAX_NAME_LENGTH = 89;

  CSharedMemory();
  virtual ~CSharedMemory();
  CSharedMemory(const CSharedMemory&) = delete;
  CSharedMemory& operator=(const CSharedMemory&) = delete;

  // Creates or opens the block "FILE_" + name of `size` bytes and the mutex "MUTEX_" + name.
  // Without a name a fresh GUID text in braces is the name. The mutex is taken while the block
  // is opened, so IsFirstInstance() means the block was made (zero-filled) under the mutex.
  // FALSE when the object is created already, for size 0, a name longer than MAX_NAME_LENGTH,
  // or when the block or the mutex cannot be had.
  BOOL Create(DWORD size, const char* name = nullptr);
  // Closes the mutex and the block; FALSE (with a debug output line) when not created.
  BOOL Delete();

  BYTE* GetData() const { return m_pData; }
  DWORD GetSize() const { return m_dwSize; }
  const std::string& GetName() const { return m_strName; }
  BOOL IsFirstInstance() const { return m_bFirstInstance; }

 protected:
  // The block's mutex, recursive per thread; FALSE without a mutex or on time-out.
  BOOL LockMutex(DWORD timeoutMs = INFINITE_WAIT);
  BOOL UnlockMutex();

 private:
  BYTE* m_pData = nullptr;
  DWORD m_dwSize = 0;
  std::unique_ptr<platform::SharedBlock> m_hMapping;
  std::string m_strName;
  std::unique_ptr<platform::NamedMutex> m_hMutex;
  BOOL m_bFirstInstance = FALSE;
};
