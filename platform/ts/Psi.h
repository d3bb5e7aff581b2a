// Walkers over the loops of PSI and SI tables: the PAT's program loop, the PMT's program part
// and elementary-stream loop (the same 5-byte entries as a ca_pmt), the EIT's events, the SDT's
// services, the transport streams of a NIT or BAT, the time tables, the regions of a local time
// offset descriptor, and descriptor loops. Each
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
  static constexpr size_t kSize = 4;
  uint16_t programNumber = 0;
  uint16_t pid = 0;
  static PatEntry Read(const uint8_t* e) {
    return {static_cast<uint16_t>((e[0] << 8) | e[1]), ReadPid(e + 2)};
  }
};

// One region of a local time offset descriptor (tag 0x58): country, region, the offset from
// UTC now, the moment it changes and the offset after that.
struct LocalTimeOffsetEntry {
  static constexpr size_t kSize = 13;
  const uint8_t* countryCode = nullptr;      // 3 bytes
  uint8_t regionId = 0;
  bool negative = false;                     // local_time_offset_polarity: west of Greenwich
  const uint8_t* localTimeOffset = nullptr;  // 2 bytes: hours and minutes in BCD
  const uint8_t* timeOfChange = nullptr;     // 5 bytes: the DVB date and time
  const uint8_t* nextTimeOffset = nullptr;   // 2 bytes: hours and minutes in BCD
  static LocalTimeOffsetEntry Read(const uint8_t* e) {
    return {e, static_cast<uint8_t>(e[3] >> 2), (e[3] & 0x01) != 0, e + 4, e + 6, e + 11};
  }
};

// A loop of `size` bytes of fixed-size entries (the PAT's program loop after the long header
// and without the CRC, the regions of a local time offset descriptor); a shorter group at the
// end is no entry.
template <class Entry>
class FixedLoop {
 public:
  FixedLoop(const uint8_t* data, size_t size)
      : m_data(data), m_count(data ? size / Entry::kSize : 0) {}

  size_t Count() const { return m_count; }
  Entry operator[](size_t i) const { return Entry::Read(m_data + Entry::kSize * i); }

  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Entry;

    Iterator(const FixedLoop& loop, size_t i) : m_loop(loop), m_i(i) {}
    Entry operator*() const { return m_loop[m_i]; }
    Iterator& operator++() {
      ++m_i;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return m_i != other.m_i; }

   private:
    const FixedLoop& m_loop;
    size_t m_i;
  };
  Iterator begin() const { return {*this, 0}; }
  Iterator end() const { return {*this, m_count}; }

 private:
  const uint8_t* m_data;
  size_t m_count;
};

using PatLoop = FixedLoop<PatEntry>;
using LocalTimeOffsetLoop = FixedLoop<LocalTimeOffsetEntry>;

// One descriptor: tag, length and its body.
struct Descriptor {
  uint8_t tag = 0;
  uint8_t length = 0;
  const uint8_t* body = nullptr;  // null when the descriptor runs past its loop
};

// A descriptor loop of `size` bytes.
class DescriptorLoop {
 public:
  DescriptorLoop() = default;
  DescriptorLoop(const uint8_t* data, size_t size) : m_data(data), m_size(data ? size : 0) {}

  // The next descriptor. False at the end of the loop (fewer than 2 bytes left) and at a
  // descriptor whose body runs past the loop: then Broken() is true and `out` holds its tag and
  // length with no body, and the walk ends there.
  bool Next(Descriptor* out);
  bool Broken() const { return m_broken; }
  size_t Remaining() const { return m_size - m_pos; }

 private:
  const uint8_t* m_data = nullptr;
  size_t m_size = 0;
  size_t m_pos = 0;
  bool m_broken = false;
};

// Whether every descriptor of the loop lies inside it, to the last byte.
bool DescriptorsFit(const uint8_t* loop, size_t size);

// What every entry of a length-prefixed loop has: a fixed head whose last 12 bits are the
// length of the descriptors behind it.
struct LoopEntry {
  const uint8_t* entry = nullptr;  // the entry's fixed bytes as written
  uint16_t infoLength = 0;         // the descriptors' length as written
  const uint8_t* info = nullptr;   // the descriptors
  bool infoFits = false;           // the descriptors lie inside the loop
};

// One elementary-stream entry of a PMT (or ca_pmt): stream_type, elementary_PID, ES_info.
struct StreamEntry : LoopEntry {
  static constexpr size_t kHeadSize = 5;
  uint8_t streamType = 0;
  uint16_t pid = 0;
  void ReadHead(const uint8_t* e) {
    streamType = e[0];
    pid = ReadPid(e + 1);
  }
};

// One event of an EIT section: event_id, start_time (the 5-byte DVB date and time),
// duration (6 BCD digits), running_status, free_CA_mode, descriptors_loop_length.
struct EventEntry : LoopEntry {
  static constexpr size_t kHeadSize = 12;
  uint16_t eventId = 0;
  const uint8_t* startTime = nullptr;  // 5 bytes
  const uint8_t* duration = nullptr;   // 3 bytes: hours, minutes, seconds in BCD
  uint8_t runningStatus = 0;
  bool freeCa = false;
  void ReadHead(const uint8_t* e) {
    eventId = static_cast<uint16_t>((e[0] << 8) | e[1]);
    startTime = e + 2;
    duration = e + 7;
    runningStatus = e[10] >> 5;
    freeCa = (e[10] & 0x10) != 0;
  }
};

// One service of an SDT section: service_id, the EIT flags, running_status, free_CA_mode,
// descriptors_loop_length.
struct ServiceEntry : LoopEntry {
  static constexpr size_t kHeadSize = 5;
  uint16_t serviceId = 0;
  bool eitSchedule = false;
  bool eitPresentFollowing = false;
  uint8_t runningStatus = 0;
  bool freeCa = false;
  void ReadHead(const uint8_t* e) {
    serviceId = static_cast<uint16_t>((e[0] << 8) | e[1]);
    eitSchedule = (e[2] & 0x02) != 0;
    eitPresentFollowing = (e[2] & 0x01) != 0;
    runningStatus = e[3] >> 5;
    freeCa = (e[3] & 0x10) != 0;
  }
};

// One transport stream of a NIT or BAT: transport_stream_id, original_network_id,
// transport_descriptors_length.
struct TransportStreamEntry : LoopEntry {
  static constexpr size_t kHeadSize = 6;
  uint16_t transportStreamId = 0;
  uint16_t originalNetworkId = 0;
  void ReadHead(const uint8_t* e) {
    transportStreamId = static_cast<uint16_t>((e[0] << 8) | e[1]);
    originalNetworkId = static_cast<uint16_t>((e[2] << 8) | e[3]);
  }
};

// A loop of `size` bytes of such entries, each followed by its descriptors.
template <class Entry>
class EntryLoop {
 public:
  EntryLoop() = default;
  EntryLoop(const uint8_t* data, size_t size) : m_data(data), m_size(data ? size : 0) {}

  // The next entry. False at the end of the loop, and when fewer bytes than an entry's head
  // are left (then Cut() is true). An entry whose descriptors run past the loop is handed out
  // with infoFits false and ends the walk: the loop steps past it.
  bool Next(Entry* out) {
    if (m_pos >= m_size) return false;
    const size_t left = m_size - m_pos;
    if (left < Entry::kHeadSize) {
      m_cut = true;
      return false;
    }
    const uint8_t* e = m_data + m_pos;
    Entry s;
    s.ReadHead(e);
    s.entry = e;
    s.infoLength = ReadLength12(e + Entry::kHeadSize - 2);
    s.info = e + Entry::kHeadSize;
    s.infoFits = Entry::kHeadSize + s.infoLength <= left;
    *out = s;
    m_pos = s.infoFits ? m_pos + Entry::kHeadSize + s.infoLength : m_size;
    return true;
  }
  bool Cut() const { return m_cut; }
  // Where the next entry starts, from the loop's first byte.
  size_t Offset() const { return m_pos; }

 private:
  const uint8_t* m_data = nullptr;
  size_t m_size = 0;
  size_t m_pos = 0;
  bool m_cut = false;
};

using StreamLoop = EntryLoop<StreamEntry>;
using EventLoop = EntryLoop<EventEntry>;
using ServiceLoop = EntryLoop<ServiceEntry>;
using TransportStreamLoop = EntryLoop<TransportStreamEntry>;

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

// The body of a short event descriptor (tag 0x4D): language, the event's name and its text as
// raw bytes. A length byte that claims more than the body holds is cut at the body's end.
struct ShortEvent {
  const uint8_t* language = nullptr;  // 3 bytes
  const uint8_t* name = nullptr;
  size_t nameLength = 0;
  const uint8_t* text = nullptr;  // null when the body ends after the name
  size_t textLength = 0;
};

// False when the body is shorter than the language and the name's length byte (4 bytes).
bool ReadShortEvent(const uint8_t* body, size_t length, ShortEvent* out);

// The time and date table (table id 0x70) and the time offset table (0x73) of a whole section
// of `length` bytes: the UTC time, and the TOT's descriptors (up to its CRC).
struct TimeSection {
  const uint8_t* utcTime = nullptr;  // 5 bytes: the DVB date and time
  DescriptorLoop descriptors;        // empty for a TDT
};

// False for other tables and for a section shorter than its fixed part (TDT 8 bytes, TOT 14).
bool ReadTimeSection(const uint8_t* section, size_t length, TimeSection* out);

// An event information table's section (table ids 0x4E to 0x6F) of `length` bytes: the fixed
// part behind the long header and the events up to the CRC.
struct EitSection {
  static constexpr size_t kFirstEvent = 14;  // long header, stream ids and the two table bytes
  uint16_t serviceId = 0;
  uint16_t transportStreamId = 0;
  uint16_t originalNetworkId = 0;
  uint8_t segmentLastSectionNumber = 0;
  uint8_t lastTableId = 0;
  EventLoop events;
};

// False for other tables and for a section shorter than the fixed part and the CRC (18 bytes).
// The long header's flags are the receiving filter's to check.
bool ReadEitSection(const uint8_t* section, size_t length, EitSection* out);

// The walkers are read for every table and descriptor: inline.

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

}  // namespace platform::ts
