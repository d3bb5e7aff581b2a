#include "platform/ipc/SharedBlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/Root.h"
#include "platform/ipc/IpcFiles_p.h"

namespace platform {
namespace {

using ipc_detail::FlockRetry;
using ipc_detail::OpenLockFile;

// Holds the block's gate lock for the scope: opening and closing never overlap.
class GateLock {
 public:
  explicit GateLock(const std::string& escaped) {
    m_fd = OpenLockFile(escaped, ".gate");
    if (m_fd >= 0 && !FlockRetry(m_fd, LOCK_EX)) {
      m_error = errno;
      close(m_fd);
      m_fd = -1;
    } else if (m_fd < 0) {
      m_error = errno;
    }
  }
  ~GateLock() {
    if (m_fd >= 0) close(m_fd);
  }
  GateLock(const GateLock&) = delete;
  GateLock& operator=(const GateLock&) = delete;
  bool Held() const { return m_fd >= 0; }
  int Error() const { return m_error ? m_error : EIO; }

 private:
  int m_fd = -1;
  int m_error = 0;
};

// An existing block must be ours and large enough; group and other access is taken away.
int CheckExisting(int fd, size_t size) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  if (st.st_uid != geteuid()) return EACCES;
  if ((st.st_mode & 077) != 0 && fchmod(fd, 0600) != 0) return errno;
  if (st.st_size < 0 || static_cast<size_t>(st.st_size) < size) return EOVERFLOW;
  return 0;
}

}  // namespace

std::unique_ptr<SharedBlock> SharedBlock::Open(std::string_view name, size_t size, int* error) {
  int err = 0;
  std::string escaped = ipc_detail::EscapeName(name);
  if (name.empty() || size == 0) {
    err = EINVAL;
  } else if (escaped.empty()) {
    err = ENAMETOOLONG;
  }
  // The constructor is private: only Open makes blocks.
  std::unique_ptr<SharedBlock> block(new SharedBlock());
  if (!err) {
    block->m_name = std::string(name);
    block->m_escaped = escaped;
    block->m_shmName = "/lumivox-" + RootHash() + "-" + escaped;
    GateLock gate(escaped);
    err = gate.Held() ? block->Attach(size) : gate.Error();
  }
  if (error) *error = err;
  if (err) return nullptr;
  return block;
}

SharedBlock::~SharedBlock() {
  if (m_usersFd < 0 && !m_data) return;
  GateLock gate(m_escaped);
  if (gate.Held()) {
    Leave();
  } else {
    // Without the gate an opener could be joining right now: keep the block.
    if (m_data) munmap(m_data, m_size);
    if (m_usersFd >= 0) close(m_usersFd);
  }
}

// Under the gate: joins the live users, or discards what dead ones left and starts anew.
int SharedBlock::Attach(size_t size) {
  m_usersFd = OpenLockFile(m_escaped, ".users");
  if (m_usersFd < 0) return errno;
  bool noLiveUser = FlockRetry(m_usersFd, LOCK_EX | LOCK_NB);
  if (!noLiveUser && errno != EWOULDBLOCK) {
    int err = errno;
    Leave();
    return err;
  }
  if (noLiveUser) shm_unlink(m_shmName.c_str());
  // Every lock change on the users file happens under the gate, so this conversion races
  // with nobody.
  if (!FlockRetry(m_usersFd, LOCK_SH | LOCK_NB)) {
    int err = errno;
    Leave();
    return err;
  }
  int err = OpenMemory(size);
  if (err) Leave();
  return err;
}

int SharedBlock::OpenMemory(size_t size) {
  int fd = shm_open(m_shmName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    m_created = true;
    // The umask may have narrowed the mode; ftruncate zero-fills the new block.
    if (fchmod(fd, 0600) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
      int err = errno;
      close(fd);
      return err;
    }
  } else if (errno == EEXIST) {
    fd = shm_open(m_shmName.c_str(), O_RDWR, 0);
    if (fd < 0) return errno;
    if (int err = CheckExisting(fd, size)) {
      close(fd);
      return err;
    }
  } else {
    return errno;
  }
  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  int err = errno;
  close(fd);
  if (data == MAP_FAILED) return err;
  m_data = data;
  m_size = size;
  return 0;
}

// Under the gate: unmaps, drops this user's lock and discards the block when nobody else
// holds one.
void SharedBlock::Leave() {
  if (m_data) munmap(m_data, m_size);
  m_data = nullptr;
  m_size = 0;
  if (m_usersFd >= 0) close(m_usersFd);
  m_usersFd = -1;
  int probe = OpenLockFile(m_escaped, ".users");
  if (probe < 0) return;
  if (FlockRetry(probe, LOCK_EX | LOCK_NB)) shm_unlink(m_shmName.c_str());
  close(probe);
}

}  // namespace platform
