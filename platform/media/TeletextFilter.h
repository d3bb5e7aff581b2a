// "Zorb TeleTxt": the teletext filter. Its input takes the transport payload of the teletext
// PID (a demultiplexer pin mapped as transport payload); it reassembles the PES packets
// (EN 300 472), takes the teletext data units out of them, and assembles pages from their
// packets (TeletextPages.h), which it hands to the page callback while started (ITeletext.h).
// Data units it cannot use (other ids, wrong lengths, no framing code) are skipped.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/media/Component.h"
#include "platform/media/ITeletext.h"
#include "platform/media/PesAssembler.h"
#include "platform/media/TeletextPages.h"

namespace platform::media {

class TeletextFilter : public Component, public ITeletext, private PesSink {
 public:
  TeletextFilter();

  Pin* Input() const { return m_input; }

  void SetPageCallback(PageCallback callback) override;
  Result Start() override;
  Result Stop() override;
  bool IsStarted() const override { return m_started.load(); }
  TeletextStatistics GetStatistics() const override;

  Result ChangeState(GraphState from, GraphState to) override;
  void Receive(Pin& input, const Sample& sample) override;

 private:
  void OnPes(const PesUnit& unit) override;
  void OnDataUnit(const uint8_t* unit);
  void Deliver(const uint8_t* record, size_t size);

  Pin* m_input;
  std::atomic<bool> m_started{false};
  std::atomic<bool> m_resetWanted{true};
  std::recursive_mutex m_callbackLock;  // held while the callback runs
  PageCallback m_callback;
  // Streaming thread only:
  std::atomic<uint64_t> m_pesErrors{0};
  PesAssembler m_pes{m_pesErrors};
  TeletextPageAssembler m_pages;
  std::atomic<uint64_t> m_packets{0}, m_delivered{0}, m_hammingErrors{0};
};

}  // namespace platform::media
