// The page store: the table of pages and its operations.
#include "teletext/VTStoreAndProcess.h"

#include <QString>
#include <cstring>
#include <new>

namespace {

namespace tp = teletext_page;

// Keeps the received teletext pages in one flat table, with a slot for each page number and
// sub-page code, and answers lookups from it. AddPage checks a raw record, takes its clock,
// switches the page between its single and rotating form, and copies the record into its slot.
// Readers resolve a key through FindPage, which lets code 0 stand for the first sub-page. Table,
// placeholder bits and clock share m_lock; RecordOf, FindPage, DropSubPages and StoreRecord do not
// take it, so their callers must hold it.
constexpr int kPages = 800;
constexpr int kCodes = kMaxTeletextSubCode + 1;
constexpr size_t kClockColumn = 32;

// The clock's own character table: the header clock is shown as sent, with a few national
// characters.
constexpr BYTE ClockCharacter(BYTE c) {
  switch (c) {
    case 0x40: return 0xBA;
    case 0x5B: return 0xC4;
    case 0x5C: return 0xD6;
    case 0x5D: return 0xDC;
    case 0x60: return 0x2B;
    case 0x7B: return 0xE4;
    case 0x7C: return 0xF6;
    case 0x7D: return 0xFC;
    case 0x7E: return 0xDF;
    case 0x7F: return 0x3F;
    default: return c < 0x20 ? BYTE(' ') : c;
  }
}

}  // namespace

// Only empty pointers are made here; a page takes memory once its first record arrives.
CVTStoreAndProcess::CVTStoreAndProcess() : m_pages(size_t(kPages) * kCodes) {
  std::memset(m_clock, ' ', sizeof m_clock);
}

CVTStoreAndProcess::~CVTStoreAndProcess() { RemoveAll(); }

int CVTStoreAndProcess::PageIndexOf(WORD page) {
  // The hex digits are read as decimal ones: 0x223 gives (2 - 1) * 100 + 20 + 3 = 123, while 0x1A0
  // is refused.
  const int magazine = page >> 8, tens = page >> 4 & 0xF, units = page & 0xF;
  if (magazine < 1 || magazine > 8 || tens > 9 || units > 9) return -1;
  return (magazine - 1) * 100 + tens * 10 + units;
}

int CVTStoreAndProcess::SlotOf(TeletextPageKey key) {
  const int index = PageIndexOf(PageNumberOf(key));
  const WORD code = SubCodeOf(key);
  if (index < 0 || code > kMaxTeletextSubCode) return -1;
  return index * kCodes + code;
}

TeletextPage* CVTStoreAndProcess::RecordOf(TeletextPageKey key) {
  const int slot = SlotOf(key);
  return slot < 0 ? nullptr : m_pages[size_t(slot)].get();
}

// Under the lock: the record that stands for the key, and its key.
const TeletextPage* CVTStoreAndProcess::FindPage(TeletextPageKey key, TeletextPageKey* resolved) {
  if (TeletextPage* page = RecordOf(key)) {
    *resolved = key;
    return page;
  }
  const int index = PageIndexOf(PageNumberOf(key));
  if (index < 0 || SubCodeOf(key) != 0 || !m_placeholder[size_t(index)]) return nullptr;
  // Takes the lowest stored code, not the latest arrival: with sub-pages 3 and 5 stored, code 0
  // resolves to 3.
  for (WORD code = 1; code <= kMaxTeletextSubCode; ++code) {
    if (TeletextPage* page = m_pages[size_t(index * kCodes + code)].get()) {
      *resolved = key | code;
      return page;
    }
  }
  return nullptr;
}

void CVTStoreAndProcess::DropSubPages(int pageIndex) {
  m_placeholder[size_t(pageIndex)] = false;
  for (int code = 1; code < kCodes; ++code) m_pages[size_t(pageIndex * kCodes + code)].reset();
}

TeletextPageKey CVTStoreAndProcess::AddPage(const BYTE* record, int length) {
  if (!record || length < int(kTeletextPageSize)) return kNoTeletextPage;
  const BYTE units = record[tp::kUnits] & 0xF, tens = record[tp::kTens] & 0xF;
  const BYTE s1 = record[tp::kS1] & 0xF, s3 = record[tp::kS3] & 0xF;
  // Together with a magazine of 1 to 8, this check guarantees that PageIndexOf below cannot return
  // -1.
  if (units > 9 || tens > 9 || s1 > 9 || s3 > 9) return kNoTeletextPage;
  // Three bits cannot hold 8, so magazine 8 is sent as 0.
  const int magazine = (record[tp::kMagazine] & 7) ? (record[tp::kMagazine] & 7) : 8;
  const WORD page = WORD(magazine << 8 | tens << 4 | units);
  const WORD code = WORD((record[tp::kS4] & 3) << 12 | s3 << 8 | (record[tp::kS2] & 7) << 4 | s1);
  const TeletextPageKey key = MakeTeletextKey(page, code);

  // Held to the end, so a reader cannot see a page halfway between its two forms.
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  std::memcpy(m_clock, record + kClockColumn, sizeof m_clock);
  if (code > kMaxTeletextSubCode) return kNoTeletextPage;
  const int index = PageIndexOf(page);
  if (code != 0) {
    // FindPage prefers an exact match, so a code 0 record left here would hide the sub-pages.
    m_pages[size_t(index * kCodes)].reset();  // a page that starts rotating
    m_placeholder[size_t(index)] = true;
  } else if (m_placeholder[size_t(index)]) {
    DropSubPages(index);  // a page that stops rotating
  }
  return StoreRecord(index * kCodes + code, key, record, length);
}

TeletextPageKey CVTStoreAndProcess::StoreRecord(int slot, TeletextPageKey key, const BYTE* record,
                                                int length) {
  std::unique_ptr<TeletextPage>& stored = m_pages[size_t(slot)];
  // Later arrivals overwrite the existing record; only the first one allocates.
  if (!stored) {
    stored.reset(new (std::nothrow) TeletextPage);
    if (!stored) return kNoTeletextPage;
  }
  std::memcpy(stored->data(), record, tp::kDesignationPacketCopy);
  // Zeros are written for a short record, so a reused slot does not keep the designation of the
  // previous one.
  const bool designated = length >= int(tp::kGroupHigh) + 1;
  (*stored)[tp::kDesignationPacketCopy] = designated ? record[tp::kDesignationPacket] : 0;
  (*stored)[tp::kDesignationCopy] = designated ? record[tp::kDesignation] : 0;
  (*stored)[tp::kGroupHighCopy] = designated ? record[tp::kGroupHigh] : 0;
  return key;
}

int CVTStoreAndProcess::GetPage(TeletextPageKey key, BYTE* dest, int size) {
  if (!dest || size <= 0 || size > int(kTeletextPageSize)) return 0;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  TeletextPageKey resolved;
  const TeletextPage* page = FindPage(key, &resolved);
  if (!page) return 0;
  // The caller gets a copy because AddPage may overwrite the record once the lock is released.
  std::memcpy(dest, page->data(), size_t(size));
  return size;
}

TeletextPageKey CVTStoreAndProcess::ResolveKey(TeletextPageKey key) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  TeletextPageKey resolved = key;
  return FindPage(key, &resolved) ? resolved : key;
}

BOOL CVTStoreAndProcess::HasPage(TeletextPageKey key) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Unlike GetPage, this gives FALSE for the code 0 key of a page that has only sub-pages.
  return RecordOf(key) ? TRUE : FALSE;
}

void CVTStoreAndProcess::RemoveAll() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // The clock and the search hit are kept.
  for (auto& page : m_pages) page.reset();
  m_placeholder.reset();
}

void CVTStoreAndProcess::GetClockText(std::string& out) {
  char latin1[sizeof m_clock];
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Masking drops the parity bit: 0xDB becomes 0x5B, which is shown as 0xC4.
    for (size_t i = 0; i < sizeof m_clock; ++i) latin1[i] = char(ClockCharacter(m_clock[i] & 0x7F));
  }
  out = QString::fromLatin1(latin1, sizeof latin1).toStdString();
}

std::vector<TeletextPageKey> CVTStoreAndProcess::GetKeys() {
  std::vector<TeletextPageKey> keys;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (int index = 0; index < kPages; ++index) {
    // Reverses PageIndexOf: index 123 gives 0x223.
    const WORD page = WORD((index / 100 + 1) << 8 | (index / 10 % 10) << 4 | index % 10);
    for (int code = 0; code < kCodes; ++code)
      if (m_pages[size_t(index * kCodes + code)]) keys.push_back(MakeTeletextKey(page, WORD(code)));
  }
  return keys;
}

void CVTStoreAndProcess::SetHit(TeletextPageKey key, const HitRange& range) {
  m_HitKey = key;
  m_Hit = range;
}
