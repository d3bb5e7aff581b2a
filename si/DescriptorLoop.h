// Walks one DVB descriptor loop of raw section bytes (the guide's event reader uses it).
//
// SetData keeps a copy of the loop followed by 1024 zero bytes, so a reader that goes on past
// the loop receives descriptors of tag 0 and length 0, and a descriptor that claims more bytes
// than the loop has reads zeros; one that runs past the end of the whole array ends the walk.
// The caller stops on its own count of the loop's bytes. Nothing is ever read outside the
// array.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/archive/Archive.h"
#include "platform/core/Types.h"

class CDescriptorLoop {
 public:
  static constexpr size_t kZeroTail = 1024;

  CDescriptorLoop() = default;
  virtual ~CDescriptorLoop() = default;

  // With bytes: the array becomes the `length` bytes and 1024 zero bytes; without: empty. The
  // read position goes back to 0. Returns 1.
  BOOL SetData(const BYTE* bytes, size_t length);

  // The body of the next descriptor with its tag and length, or nullptr when fewer than 2
  // bytes are left or the descriptor runs past the array (then the walk has ended). The
  // pointer lives until the next SetData, Serialize or destruction.
  const BYTE* ReadNext(BYTE& tag, BYTE& length);

  // The byte array in the class library's form: its element count (2 bytes below 0xFFFF, else
  // 0xFFFF and 4 bytes), then the bytes. Loading sets the read position to 0; a failed load
  // leaves the object as it was and returns FALSE.
  virtual BOOL Serialize(platform::Archive& ar);

  const std::vector<BYTE>& GetData() const { return m_Data; }
  LONG GetPosition() const { return m_iPosition; }

 private:
  std::vector<BYTE> m_Data;
  LONG m_iPosition = 0;
};
