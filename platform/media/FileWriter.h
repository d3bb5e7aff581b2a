// "Zorb FileWriter": writes what reaches its input to the file set through IFileSink, in
// transport-stream mode with periodic PAT/PMT insertion (IFileWriterConfig). A failed write
// (disk full) is traced once, reported to the graph as a WriteError event and through
// GetWriteError; the data is counted as lost, never dropped silently.
//
// Data is gathered into writes of kBufferSize bytes: the samples are copied into the buffer, and
// each full buffer is written in one call from one place (the kernel takes a block that lies in
// one piece faster than the same bytes in the scattered runs a demultiplexer hands on). None
// waits in the buffer once a sample comes a second (kFlushIntervalMs) after it: a program that
// is killed loses at most what reached it in its last second, not the last kBufferSize bytes.
#pragma once

#include <sys/uio.h>

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/Component.h"
#include "platform/media/IFileSink.h"
#include "platform/media/IPieceInput.h"
#include "platform/ts/Packet.h"

namespace platform::media {

class FileWriter : public Component,
                   public IFileSink,
                   public IFileWriterConfig,
                   public IPieceInput {
 public:
  static constexpr size_t kBufferSize = 256 * 1024;
  static constexpr uint32_t kFlushIntervalMs = 1000;
  // The tick count in milliseconds (platform::TickCount unless a test sets another); called
  // on the streaming thread.
  using TickClock = std::function<uint32_t()>;

  FileWriter();
  ~FileWriter() override;

  Pin* Input() const { return m_input; }
  // Set before the graph runs.
  void SetClock(TickClock clock);

  Result SetFileName(const std::string& path) override;
  std::string GetFileName() const override;
  Result SetTablePackets(const uint8_t* pat, const uint8_t* pmt, uint32_t repetition) override;
  Result GetWriteError() const override;
  uint64_t GetBytesWritten() const override;
  uint64_t GetBytesLost() const override;

  Result ChangeState(GraphState from, GraphState to) override;
  void Receive(Pin& input, const Sample& sample) override;
  // A sample in pieces (a demultiplexer's runs of packets): gathered as one sample is.
  void ReceivePieces(Pin& input, std::span<const iovec> pieces, bool discontinuity) override;
  void EndOfStream(Pin& input) override;

 private:
  using Packet = std::array<uint8_t, ts::kPacketSize>;

  bool TransportMode(const uint8_t* data, size_t size) const;
  // The pieces of one sample, in transport mode through PutPackets; then as FlushIfDue.
  void Take(std::span<const iovec> pieces);
  // The sample's packets in runs as they lie, without the broadcast's PAT and PMT, with the
  // tables inserted.
  void PutPackets(const uint8_t* data, size_t size);
  // Copies the bytes into the buffer, writing it whenever it is full; after a failed write they
  // are counted as lost.
  void Put(const uint8_t* bytes, size_t size);
  void FlushIfDue();
  bool Flush();  // false after a write error
  // The bytes written, all of them unless a write failed.
  size_t WriteOut(const uint8_t* data, size_t size);
  Result OpenLocked(const std::string& path);
  void CloseLocked();
  void ReportIfFailed();  // outside m_lock

  Pin* m_input;
  mutable std::mutex m_lock;
  std::string m_path;
  int m_fd = -1;
  std::vector<uint8_t> m_buffer;
  TickClock m_clock;
  uint32_t m_now = 0;            // the tick of the sample being written
  uint32_t m_bufferedSince = 0;  // the tick of the oldest byte in m_buffer
  Result m_error = Result::Ok;
  bool m_errorReported = true;
  uint64_t m_written = 0, m_lost = 0;
  bool m_tables = false;
  Packet m_pat{}, m_pmt{};
  uint16_t m_pmtPid = 0;
  uint32_t m_repetition = 0;
  uint32_t m_sinceTables = 0;
  uint8_t m_patCounter = 0, m_pmtCounter = 0;
};

}  // namespace platform::media
