// Named shared memory between the processes under the same platform root.
//
// A block lives while at least one live process has it open. Each user holds a shared flock on
// the block's "users" file, which the kernel drops when the process ends however it ends, so a
// user killed with SIGKILL no longer counts. The user that closes last discards the block; a
// block whose users all died is found without users by the next opener, discarded and made
// anew. Opening and closing are serialised by the block's "gate" lock file, so an opener never
// meets a block that is being discarded. A new block is zero-filled.
//
// Names are per root: the same name under two roots gives two blocks. Blocks and their lock
// files are private to the user (mode 0600); a block of another user is refused.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class SharedBlock {
 public:
  // Opens the block of this name with at least `size` bytes mapped, creating it when no live
  // process uses it. nullptr on failure, with the reason in *error:
  //   EINVAL        empty name or size 0
  //   ENAMETOOLONG  the name is too long (more than 200 bytes after escaping)
  //   EACCES        the existing block belongs to another user
  //   EOVERFLOW     the existing block is smaller than `size`
  //   other         the errno of the failed system call
  static std::unique_ptr<SharedBlock> Open(std::string_view name, size_t size,
                                           int* error = nullptr);

  // Unmaps; discards the block when no other live user holds it.
  ~SharedBlock();
  SharedBlock(const SharedBlock&) = delete;
  SharedBlock& operator=(const SharedBlock&) = delete;

  void* Data() const { return m_data; }
  size_t Size() const { return m_size; }
  // True when this open created the block (it was zero-filled), false when it joined a block
  // that live users had.
  bool Created() const { return m_created; }
  const std::string& Name() const { return m_name; }

 private:
  SharedBlock() = default;
  int Attach(size_t size);
  int OpenMemory(size_t size);
  void Leave();

  std::string m_name;
  std::string m_escaped;
  std::string m_shmName;
  void* m_data = nullptr;
  size_t m_size = 0;
  int m_usersFd = -1;
  bool m_created = false;
};

}  // namespace platform
