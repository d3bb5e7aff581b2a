// "CyberLink Demux": a transport stream demultiplexer for one service at a time, chosen through
// ICyberDemux (by PIDs, or by program number from the PAT and PMT). Its output pins "Video"
// (MPEG-2 video) and "Audio" (MPEG audio) carry the elementary streams with their timestamps;
// they can be deleted and created again with another type through IDemuxControl (an H.264
// "Video" pin, an AC-3 "Audio" pin). Inside, our demultiplexer and program list do the work.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/media/Component.h"
#include "platform/media/ICyberDemux.h"
#include "platform/media/IDemux.h"

namespace platform::media {

class CyberDemux : public Component, public ICyberDemux, public IDemuxControl {
 public:
  explicit CyberDemux(const Guid& classId);
  ~CyberDemux() override;

  Pin* Input() const { return m_input; }

  Result ResetDemux() override;
  Result SelectService(const CyberServicePids& pids) override;
  CyberServicePids GetSelection() const override;

  Result CreateOutputPin(const std::string& name, const MediaType& type, Pin** pin) override;
  Result DeleteOutputPin(const std::string& name) override;
  Result SetOutputPinMediaType(const std::string& name, const MediaType& type) override;
  DemuxStatistics GetStatistics() const override;

  Result ChangeState(GraphState from, GraphState to) override;
  void Receive(Pin& input, const Sample& sample) override;
  void EndOfStream(Pin& input) override;

 private:
  struct Inner;
  void ApplyLocked();
  void ResolveFromPmt();
  void Forward(const char* pin, const Sample& sample);

  Pin* m_input;
  std::unique_ptr<Inner> m_inner;
  mutable std::mutex m_lock;
  CyberServicePids m_wanted;
  CyberServicePids m_selection;
  std::atomic<bool> m_pending{false};  // a PID is still to be taken from the PMT
};

}  // namespace platform::media
