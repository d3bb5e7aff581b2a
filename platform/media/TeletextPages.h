// Assembles teletext pages (EN 300 706) from their packets: the header (row 0) starts a page,
// rows 1..24 fill it, and the next header of the same magazine (of any magazine in serial
// mode) completes it. The character set designation of packet X/28/0 on the page, or else of
// M/29/0 of its magazine, goes with the page. Completed pages are handed on as records in the
// layout of ITeletext.h.
//
// Not thread-safe: one streaming thread pushes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/media/ITeletext.h"

namespace platform::media {

class TeletextPageAssembler {
 public:
  using PageSink = std::function<void(const uint8_t* record, size_t size)>;

  explicit TeletextPageAssembler(PageSink sink) : m_sink(std::move(sink)) {}

  // One packet: 42 bytes in the standard's bit order, from the magazine and row address on.
  // False when the packet is dropped because its address or header cannot be corrected.
  bool Push(const uint8_t* packet);
  // Forgets every page in progress and every designation.
  void Reset();

 private:
  struct Designation {
    uint8_t packet = 0;  // 28 or 29; 0 none
    uint8_t group = 0, option = 0;
  };
  struct Page {
    bool active = false;
    Designation designation;
    std::array<uint8_t, kTeletextRecordSize> record{};
  };

  bool Header(int magazine, const uint8_t* packet);
  void Finish(int magazine);
  static bool ReadDesignation(const uint8_t* packet, uint8_t number, Designation* out);

  PageSink m_sink;
  std::array<Page, 8> m_pages;  // in progress, by magazine (8 at index 0)
  std::array<Designation, 8> m_magazineDesignations;
};

}  // namespace platform::media
