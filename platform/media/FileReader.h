// "Zorb FileReader": reads a file and pushes its bytes downstream, following it while it grows
// when asked (IFileRead::SetFollow). The transport-stream reader ("Zorb TS Reader") is the
// same reader in packet mode: it pushes whole 188-byte packets only, finds the packet sync,
// and follows the growing file by default (time shift). Both are held by a receiver that
// cannot keep up instead of making it drop data (ConsumerPacing.h).
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "platform/media/IFileSource.h"
#include "platform/media/PushSource.h"

namespace platform::media {

class FileReader : public PushSource, public IFileSource, public IFileRead {
 public:
  // How long a following reader waits at the end of the file before it looks again.
  static constexpr uint32_t kFollowPollMs = 20;

  FileReader();
  ~FileReader() override;

  Result Load(const std::string& path) override;
  std::string GetFileName() const override;
  Result GetSizeAndPosition(uint64_t* size, uint64_t* position) const override;
  Result SetPosition(uint64_t position) override;
  void SetFollow(bool follow) override { m_follow = follow; }
  bool IsFollowing() const override { return m_follow; }

 protected:
  FileReader(const Guid& classId, std::string name, const MediaType& type, bool packets);

  Result OpenStream() override;
  void CloseStream() override {}
  ReadStatus ReadSome(uint8_t* buffer, size_t capacity, size_t* got) override;

 private:
  ReadStatus AtEnd();
  void SkipToSync(const uint8_t* buffer, size_t length);  // m_lock held

  const bool m_packets;
  std::atomic<bool> m_follow;
  mutable std::mutex m_lock;
  std::string m_path;
  int m_fd = -1;
  uint64_t m_position = 0;
};

class TsReader : public FileReader {
 public:
  TsReader();
};

}  // namespace platform::media
