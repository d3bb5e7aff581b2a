// Simulated V4L2 capture cards for the tests, written from the kernel's V4L2 API
// (linux/videodev2.h): video nodes /dev/videoN behind platform::V4l2System, so the V4L2 backend
// runs on them unchanged, and a sysfs tree in a temporary folder with the cards' devices and
// their sound cards.
//
// - VIDIOC_QUERYCAP; VIDIOC_ENUMINPUT, G_INPUT, S_INPUT (index checked; also while streaming,
//   as the TV cards' drivers allow: the inputs share one format); VIDIOC_ENUMAUDIO,
//   G_AUDIO, S_AUDIO: ENOTTY on a card without sound inputs, EINVAL for a sound input the
//   current video input does not allow (its audioset), as the kernel's drivers answer; a card may
//   switch the sound input itself when the video input changes (to the first its audioset
//   allows), as some do.
// - VIDIOC_S_STD; VIDIOC_G_TUNER (signal where the frequency is within 1 MHz of a carrier),
//   S_FREQUENCY (clamped to the range), G_FREQUENCY: ENOTTY on a card without a tuner.
// - VIDIOC_S_FMT: YUYV and BGR32, anything else becomes YUYV; the size is clamped to the card's
//   and made even; EBUSY while buffers are allocated. VIDIOC_S_PARM: 25 pictures a second.
// - Memory-mapped streaming: REQBUFS (0 frees), QUERYBUF, mmap by the buffer's offset, QBUF,
//   DQBUF (EAGAIN until a picture is due; one every 40 ms of the monotonic clock, stamped with
//   it), STREAMON, STREAMOFF; poll says when a picture waits. Each picture's bytes are
//   PictureByte(input) with the picture's sequence number in its first four bytes.
// Only non-blocking opens are answered. A removed card answers ENODEV on every call.
#pragma once

#include <linux/videodev2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/V4l2System.h"

namespace simv4l2 {

struct Input {
  std::string name;  // 32 characters or more: the driver's field without a terminating zero
  uint32_t type = V4L2_INPUT_TYPE_CAMERA;
  uint32_t audioset = 0;  // the sound inputs that go with it
  bool signal = true;     // a line input's signal (the tuner's follows the frequency)
};

// Where the card sits in sysfs and where its sound card is registered.
enum class Bus { Pci, Usb, Platform };
enum class SoundCard { None, OnTheCard, BesideTheCard };

// Answers a card gets wrong, from the moment they are set.
struct Faults {
  bool endlessInputs = false;    // VIDIOC_ENUMINPUT answers every index
  bool refuseSound = false;      // VIDIOC_S_AUDIO fails with EIO
  bool backwardsRange = false;   // VIDIOC_G_TUNER answers rangelow > rangehigh
  uint32_t width = 0, height = 0, bytesPerLine = 0;  // non-zero: VIDIOC_S_FMT answers these
  uint32_t buffers = 0;          // non-zero: VIDIOC_REQBUFS answers this count
  uint32_t bufferIndex = 0;      // non-zero: VIDIOC_DQBUF answers this index
  uint32_t bytesUsed = 0;        // non-zero: VIDIOC_DQBUF answers this many bytes used
  bool damaged = false;          // VIDIOC_DQBUF marks the pictures V4L2_BUF_FLAG_ERROR
};

struct Card {
  std::string name = "Simulated analog TV card";
  uint32_t caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_TUNER | V4L2_CAP_AUDIO;
  std::vector<Input> inputs;
  std::vector<std::string> soundInputs;  // VIDIOC_ENUMAUDIO's names
  bool soundFollowsInput = false;
  bool tuner = true;
  uint32_t minKHz = 44000, maxKHz = 958000;
  std::vector<uint32_t> carriersKHz;
  int maxWidth = 720, maxHeight = 576;
  Bus bus = Bus::Pci;
  SoundCard sound = SoundCard::OnTheCard;
};

// A card with a tuner, a composite and an S-Video input; the sound inputs "TV" (tuner) and
// "Line In" (both line inputs); a carrier at 175.25 MHz.
Card TvCard();
// A capture card with composite and S-Video only, no sound inputs to choose.
Card CaptureCard();
// A webcam: one camera input, no tuner, no sound.
Card Webcam();

// Bytes of a picture of the input (YUYV or BGR32 alike).
constexpr uint8_t PictureByte(int input) { return uint8_t(0x30 + 0x20 * input); }

class SimV4l2 final : public platform::V4l2System {
 public:
  SimV4l2();
  ~SimV4l2() override;
  SimV4l2(const SimV4l2&) = delete;
  SimV4l2& operator=(const SimV4l2&) = delete;

  // The node number N of /dev/videoN. `node` < 0: the next free one.
  int AddCard(Card card, int node = -1);
  void RemoveCard(int node);
  void SetFaults(int node, Faults faults);

  // "hw:M,1", the first capture PCM of the card's sound card, as the backend is to find it;
  // empty without one (or with one on a platform device's neighbour, which is another card).
  std::string SoundDevice(int node) const;
  // The card's current video and sound input, and how many VIDIOC_S_AUDIO calls it took.
  int VideoInput(int node) const;
  int SoundInput(int node) const;
  int SoundRoutings(int node) const;
  uint32_t FrequencyKHz(int node) const;
  // Open nodes and mapped buffers (0 after every close and unmap).
  int OpenCount() const;
  int MappedCount() const;

  // platform::V4l2System
  int Open(const std::string& path, int flags) override;
  int Close(int fd) override;
  int Ioctl(int fd, unsigned long request, void* arg) override;
  void* Mmap(size_t length, int prot, int flags, int fd, off_t offset) override;
  int Munmap(void* address, size_t length) override;
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override;
  std::string SysfsRoot() override;

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};

// The V4L2 backend (LUMIVOX_DEVICES=dvb) on a fresh simulation for the scope; the kernel's calls
// and the previous backend come back afterwards.
class ScopedSimV4l2 {
 public:
  ScopedSimV4l2();
  ~ScopedSimV4l2();
  ScopedSimV4l2(const ScopedSimV4l2&) = delete;
  ScopedSimV4l2& operator=(const ScopedSimV4l2&) = delete;

  SimV4l2& operator*() { return *m_sim; }
  SimV4l2* operator->() { return m_sim.get(); }

 private:
  std::shared_ptr<SimV4l2> m_sim;
};

}  // namespace simv4l2
