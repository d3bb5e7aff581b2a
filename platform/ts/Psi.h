// Walkers over the loops of PSI tables: the PAT's program loop, the PMT's program part and
// elementary-stream loop (the same 5-byte entries as a ca_pmt), and descriptor loops. Each
// takes the bytes of one loop and its length once; nothing is read outside them. What a caller
// does with a broken loop (keep what came before, or refuse the table) is its own rule: the
// walkers report where the loop broke.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "platform/ts/Packet.h"

namespace platform::ts {

// One entry of a PAT: program_number 0 carries the network PID.
struct PatEntry {
  uint16_t programNumber = 0;
  uint16_t pid = 0;
};

// The program loop of a PAT section's data (after the long header, without the CRC): 4-byte
// entries; a shorter group at the end is no entry.
class PatLoop {
 public:
  PatLoop(const uint8_t* data, size_t size) : m_data(data), m_count(data ? size / 4 : 0) {}

  size_t Count() const { return m_count; }
  PatEntry operator[](size_t i) const;

  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = PatEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = PatEntry;

    Iterator(const PatLoop& loop, size_t i) : m_loop(loop), m_i(i) {}
    PatEntry operator*() const { return m_loop[m_i]; }
    Iterator& operator++() {
      ++m_i;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return m_i != other.m_i; }

   private:
    const PatLoop& m_loop;
    size_t m_i;
  };
  Iterator begin() const { return {*this, 0}; }
  Iterator end() const { return {*this, m_count}; }

 private:
  const uint8_t* m_data;
  size_t m_count;
};

// One descriptor: tag, length and its body.
struct Descriptor {
  uint8_t tag = 0;
  uint8_t length = 0;
  const uint8_t* body = nullptr;  // null when the descriptor runs past its loop
};

// A descriptor loop of `size` bytes.
class DescriptorLoop {
 public:
  DescriptorLoop(const uint8_t* data, size_t size) : m_data(data), m_size(data ? size : 0) {}

  // The next descriptor. False at the end of the loop (fewer than 2 bytes left) and at a
  // descriptor whose body runs past the loop: then Broken() is true and `out` holds its tag and
  // length with no body, and the walk ends there.
  bool Next(Descriptor* out);
  bool Broken() const { return m_broken; }
  size_t Remaining() const { return m_size - m_pos; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
  bool m_broken = false;
};

// Whether every descriptor of the loop lies inside it, to the last byte.
bool DescriptorsFit(const uint8_t* loop, size_t size);

// One elementary-stream entry: stream_type, elementary_PID and its descriptor loop.
struct StreamEntry {
  const uint8_t* entry = nullptr;  // the entry's 5 fixed bytes as written
  uint8_t streamType = 0;
  uint16_t pid = 0;
  uint16_t infoLength = 0;         // ES_info_length as written
  const uint8_t* info = nullptr;   // the descriptors
  bool infoFits = false;           // the descriptors lie inside the loop
};

// An elementary-stream loop: 5-byte entries, each followed by ES_info_length bytes.
class StreamLoop {
 public:
  StreamLoop() = default;
  StreamLoop(const uint8_t* data, size_t size) : m_data(data), m_size(data ? size : 0) {}

  // The next entry. False at the end of the loop, and when fewer than 5 bytes are left for the
  // next entry (then Cut() is true). An entry whose descriptors run past the loop is handed out
  // with infoFits false and ends the walk.
  bool Next(StreamEntry* out);
  bool Cut() const { return m_cut; }
  // Where the next entry starts, from the loop's first byte.
  size_t Offset() const { return m_pos; }

 private:
  const uint8_t* m_data = nullptr;
  size_t m_size = 0;
  size_t m_pos = 0;
  bool m_cut = false;
};

// The program part of a PMT section's data (after the long header, without the CRC): the
// PCR PID, the program info descriptors and the stream loop behind them.
struct PmtProgram {
  uint16_t pcrPid = 0;
  uint16_t infoLength = 0;        // program_info_length as written
  const uint8_t* info = nullptr;  // the program descriptors
  bool infoFits = false;          // they lie inside the data; else the stream loop is empty
  StreamLoop streams;
};

// False when the data is shorter than the 4 fixed bytes.
bool ReadPmtProgram(const uint8_t* data, size_t size, PmtProgram* out);

// The walkers are read for every table and descriptor: inline.

inline PatEntry PatLoop::operator[](size_t i) const {
  const uint8_t* e = m_data + 4 * i;
  return {static_cast<uint16_t>((e[0] << 8) | e[1]), ReadPid(e + 2)};
}

inline bool DescriptorLoop::Next(Descriptor* out) {
  if (m_broken || m_size - m_pos < 2) return false;
  const uint8_t* d = m_data + m_pos;
  *out = Descriptor{d[0], d[1], nullptr};
  if (2u + d[1] > m_size - m_pos) {
    m_broken = true;
    return false;
  }
  out->body = d + 2;
  m_pos += 2u + d[1];
  return true;
}

inline bool StreamLoop::Next(StreamEntry* out) {
  if (m_pos >= m_size) return false;
  size_t left = m_size - m_pos;
  if (left < 5) {
    m_cut = true;
    return false;
  }
  const uint8_t* e = m_data + m_pos;
  StreamEntry s;
  s.entry = e;
  s.streamType = e[0];
  s.pid = ReadPid(e + 1);
  s.infoLength = ReadLength12(e + 3);
  s.info = e + 5;
  s.infoFits = 5u + s.infoLength <= left;
  *out = s;
  // An entry that runs past the loop is the last one.
  m_pos = s.infoFits ? m_pos + 5 + s.infoLength : m_size;
  return true;
}

}  // namespace platform::ts
