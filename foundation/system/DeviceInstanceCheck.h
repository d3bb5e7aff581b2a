// The device-instance table: which running program holds which receiver.
//
// A block of shared memory ("FILE_" + name, 16768 bytes, little-endian, no header) holds four
// device categories (1, 2, 3 and 6, in this order) of eight 524-byte slots:
//   0    char[260]  program file of the holder, zero-terminated (empty: free)
//   260  char[260]  instance name of the holder, zero-terminated
//   520  uint32     process id of the holder (its message address follows from it); 0 if free
// Every access, reads included, holds the table's mutex ("MUTEX_" + name), which a holder that
// dies releases. A slot whose process is gone, or whose process runs another program (a pid
// used again), counts as free and is cleared by the next GetInstance.
//
// Any thread may use an object; its calls serialise on the mutex.
#pragma once

#include <string>

#include "foundation/system/SharedMemory.h"
#include "platform/core/Types.h"

class CDeviceInstanceCheck : public CSharedMemory {
 public:
  static constexpr DWORD TABLE_SIZE = 16768;
  static constexpr DWORD CATEGORY_SIZE = 4192;
  static constexpr DWORD SLOT_SIZE = 524;
  static constexpr WORD SLOT_COUNT = 8;
  static constexpr DWORD TEXT_SIZE = 260;
  static constexpr DWORD INSTANCE_OFFSET = 260;
  static constexpr DWORD HOLDER_OFFSET = 520;

  // Registers the message "MSG_" + name and opens the table, creating it when no live process
  // has it. Without a name, or when the table cannot be had, the object has no table and every
  // operation answers FALSE.
  explicit CDeviceInstanceCheck(const char* name);
  ~CDeviceInstanceCheck() override;

  // Waits for the table's mutex without a time limit. Recursive per thread; every successful
  // Lock needs an Unlock.
  BOOL Lock();
  BOOL Unlock();

  // The offset of the category's region (1: 0, 2: 4192, 3: 8384, 6: 12576); -1 for an index of
  // 8 or more or another category.
  int GetSharedMemoryOffset(int category, WORD index) const;

  // Marks the slot as held by this process. FALSE, nothing written, for a bad slot, without a
  // table, without an instance name or one of 260 characters or more, and when the program
  // path cannot be had or does not fit in 260 bytes (it is never cut: a cut path would not
  // match the holder's program).
  BOOL Add(int category, WORD index, const char* instanceName);
  // Clears the slot, whoever holds it.
  BOOL Del(int category, WORD index);
  // TRUE when a live process holds the slot; the program path and the instance name are then
  // copied to the caller's strings (either may be null). Otherwise both are emptied.
  BOOL GetInstance(int category, WORD index, std::string* programPath,
                   std::string* instanceName);

  // This process's id of the message "MSG_" + name, which asks an instance to close.
  UINT GetMessageId() const { return m_uMsgInstanceCheck; }
  const std::string& GetMessageName() const { return m_strMessageName; }

 protected:
  // The program file of this process, as the slot records it.
  virtual std::string GetProgramPath() const;

 private:
  BYTE* SlotAt(int category, WORD index) const;

  UINT m_uMsgInstanceCheck = 0;
  std::string m_strMessageName;
};
