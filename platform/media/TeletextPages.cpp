/*
 * Sorts packets by magazine and row into eight page buffers, with at most one open page per
 * magazine. Push decodes the address and sends row 0 to Header, which closes the old page through
 * Finish before opening a new one; other rows are kept only while a page is open. Character set
 * designations wait with the page or its magazine until Finish picks one and passes the record to
 * the sink.
 */
#include "platform/media/TeletextPages.h"

#include <cstring>

#include "platform/media/Hamming.h"

namespace platform::media {

namespace tr = teletext_record;

namespace {
constexpr uint8_t kSpace = 0x20;
constexpr int kHeaderTextColumn = 8;  // the header's 32 text bytes fill columns 8..39
}  // namespace

void TeletextPageAssembler::Reset() {
  for (Page& p : m_pages) {
    p.active = false;
    p.designation = Designation{};
  }
  m_magazineDesignations.fill(Designation{});
}

bool TeletextPageAssembler::Push(const uint8_t* packet) {
  int address1 = DecodeHamming84(packet[0]), address2 = DecodeHamming84(packet[1]);
  if (address1 < 0 || address2 < 0) return false;
  int magazine = address1 & 7;
  // The row's lowest bit is the top bit of the first address value: address1 0x9 and address2 0xE
  // give magazine 1, row 1 | 28 = 29.
  int row = (address1 >> 3) | (address2 << 1);
  Page& page = m_pages[magazine];
  if (row == 0) return Header(magazine, packet);
  if (row <= 24) {
    if (page.active) std::memcpy(&page.record[size_t(row) * kTeletextColumns], packet + 2, 40);
    return true;
  }
  if (row == 28 && page.active) {
    Designation d;
    if (ReadDesignation(packet, 28, &d)) page.designation = d;
  } else if (row == 29) {
    Designation d;
    if (ReadDesignation(packet, 29, &d)) m_magazineDesignations[magazine] = d;
  }
  return true;
}

// Packets X/28/0 and M/29/0 in format 1: triplet 1 carries the default character set
// designation (bits 8..10 national option, 11..14 group) for a basic level 1 page.
bool TeletextPageAssembler::ReadDesignation(const uint8_t* packet, uint8_t number,
                                            Designation* out) {
  // An uncorrectable byte decodes negative and fails here too; on false, out is untouched and the
  // caller keeps its earlier designation.
  if (DecodeHamming84(packet[2]) != 0) return false;
  int32_t triplet = DecodeHamming2418(packet + 3);
  if (triplet < 0 || (triplet & 0x7F) != 0) return false;  // page function and coding 0
  out->packet = number;
  // Triplet 0x480 gives option 1 and group 1, which Finish packs as 0x80 | 0x40 | 1 = 0xC1.
  out->option = uint8_t(triplet >> 7 & 0x07);
  out->group = uint8_t(triplet >> 10 & 0x0F);
  return true;
}

bool TeletextPageAssembler::Header(int magazine, const uint8_t* packet) {
  int n[8];
  bool readable = true;
  for (int i = 0; i < 8; ++i) {
    n[i] = DecodeHamming84(packet[2 + i]);
    readable = readable && n[i] >= 0;
  }
  // A header ends the page in progress of its magazine, of every magazine in serial mode.
  if (readable && (n[7] & 1)) {
    for (int m = 0; m < 8; ++m) Finish(m);
  } else {
    // An unreadable header still closes its own magazine's page, or the rows that follow it would
    // overwrite the old page.
    Finish(magazine);
  }
  if (!readable) return false;
  const int units = n[0], tens = n[1];
  if (units == 0x0F && tens == 0x0F) return true;  // time filling: ends a page, starts none
  Page& page = m_pages[magazine];
  page.active = true;
  page.designation = Designation{};
  page.record.fill(0);
  std::memset(page.record.data(), kSpace, kTeletextRows * kTeletextColumns);
  std::memcpy(&page.record[kHeaderTextColumn], packet + 10, 32);
  uint8_t* r = page.record.data();
  r[tr::kUnits] = uint8_t(units);
  r[tr::kTens] = uint8_t(tens);
  r[tr::kS1] = uint8_t(n[2]);
  r[tr::kS2] = uint8_t(n[3] & 0x07);
  r[tr::kS3] = uint8_t(n[4]);
  r[tr::kS4] = uint8_t(n[5] & 0x03);
  r[tr::kControl7] = uint8_t(n[6]);
  r[tr::kControl11] = uint8_t(n[7]);
  r[tr::kMagazine] = uint8_t(magazine);
  // Gathers the flag bits masked off above: n[3] = 8 and n[5] = 4 give 1 | 2 = 3.
  r[tr::kControl4] = uint8_t((n[3] >> 3 & 1) | (n[5] >> 2 & 1) << 1 | (n[5] >> 3 & 1) << 2);
  return true;
}

void TeletextPageAssembler::Finish(int magazine) {
  Page& page = m_pages[magazine];
  if (!page.active) return;
  page.active = false;
  uint8_t* r = page.record.data();
  if (r[tr::kUnits] > 9 || r[tr::kTens] > 9) return;  // not a page for display
  // The magazine's designation is looked up only now, so an M/29 that arrived after the header
  // still counts.
  const Designation& d = page.designation.packet ? page.designation
                                                 : m_magazineDesignations[magazine];
  if (d.packet) {
    r[tr::kDesignationPacket] = d.packet;
    r[tr::kDesignation] = uint8_t(0x80 | (d.group & 1) << 6 | d.option);
    r[tr::kGroupHigh] = uint8_t(d.group >> 1);
  }
  // The sink gets the page's own buffer, which the magazine's next page overwrites, so a receiver
  // that keeps the data must copy it.
  m_sink(r, page.record.size());
}

}  // namespace platform::media
