// The teletext page store of the teletext window: every page the teletext filter delivered
// since the window (or the service) started, by page and sub-page code; the HTML pages it
// renders from them ("VT%08x.htm"), the save-all set, and the full-text search.
//
// A page number is stored either as one page (code 0) or as sub-pages (codes 1..0x40) under a
// placeholder, the form that arrived last: a sub-page replaces a single page, and a single page
// drops the sub-pages, so a page that starts or stops rotating is never stale.
//
// Threads: AddPage runs on the teletext filter's streaming thread; everything else on the GUI
// thread. Every map operation holds the store's lock (recursive, so a walk may call GetPage)
// for its whole duration, and nothing slow (registry, files) happens while it is held: the
// filter thread waits for it.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "teletext/NationalCharset.h"
#include "teletext/TeletextCells.h"
#include "teletext/TeletextPage.h"

class CVTStoreAndProcess {
 public:
  // A search hit: first and last cell (rows 0..23, columns 0..39).
  struct HitRange {
    short startRow = 0, startColumn = 0, endRow = 0, endColumn = 0;
  };
  // Shows the save-all message (text, title); the window shows a message box.
  using MessageSink = std::function<void(const std::string& text, const std::string& title)>;

  CVTStoreAndProcess();
  virtual ~CVTStoreAndProcess();
  CVTStoreAndProcess(const CVTStoreAndProcess&) = delete;
  CVTStoreAndProcess& operator=(const CVTStoreAndProcess&) = delete;

  // --- Store ---
  // Stores one page record of the filter (length >= 1020; bytes 1881, 1882 and 1884 are read
  // when length >= 1885). Returns its key, or 0 when it was not stored: no record, too short,
  // a digit above 9 (also leaves the clock alone), a sub-page code above 0x40 (the clock is
  // taken all the same). Filter thread.
  TeletextPageKey AddPage(const BYTE* record, int length);
  // Copies size (<= 1020) bytes of the page into dest: of the key's record, or for the
  // placeholder of a page with sub-pages (code 0) of its first sub-page. Returns size, or 0.
  int GetPage(TeletextPageKey key, BYTE* dest, int size);
  // The key whose page GetPage copies for the key; the key itself when nothing is stored.
  TeletextPageKey ResolveKey(TeletextPageKey key);
  // 1 when a record is stored under exactly this key.
  BOOL HasPage(TeletextPageKey key);
  // Forgets every page (a new service).
  void RemoveAll();
  // The clock (header columns 32..39) of the last page taken, as UTF-8.
  void GetClockText(std::string& out);
  // The keys that hold a record, ascending.
  std::vector<TeletextPageKey> GetKeys();

  // --- Search hit, shown highlighted when its page is rendered ---
  void SetHit(TeletextPageKey key, const HitRange& range);
  // The key of the page that holds the hit; kNoHit, which no page has, until a hit is opened.
  static constexpr TeletextPageKey kNoHit = 0xFFFFFFFF;
  TeletextPageKey GetHitKey() const { return m_HitKey; }
  const HitRange& GetHitRange() const { return m_Hit; }

  // --- Rendering ---
  // Appends the page of the key as HTML (ISO 8859-1). linkPrefix is put before the file names
  // of page links (a folder URL ending in "/"). FALSE, html untouched, when no page is stored.
  BOOL RenderPage(TeletextPageKey key, std::string& html, const std::string& linkPrefix,
                  BOOL reveal, const std::string& station);
  // The same with the hit range highlighted.
  BOOL RenderPage(TeletextPageKey key, std::string& html, const std::string& linkPrefix,
                  BOOL reveal, const std::string& station, const HitRange& hit);
  // The fixed pages: a page not (yet) received, the start page, an unusable file name.
  std::string RenderNotAvailablePage(TeletextPageKey key, const std::string& station);
  std::string RenderStartPage(const std::string& station);
  std::string RenderNoValidPage(const std::string& station);

  static std::string ScriptTag(const std::string& src);
  // folder + "VT%08x.htm".
  static std::string PageFilePath(TeletextPageKey key, const std::string& folder);
  // The key a page file name "VT%08x.htm" (the last component of the path) spells; 0 for any
  // other name.
  static TeletextPageKey KeyFromPageFile(const std::string& path);
  static BOOL WriteTextFile(const std::string& text, const std::string& path);

  // Writes every stored page into the station's folder of the teletext folder with the
  // station's index, then the index of all stations there and its frameset. FALSE when the
  // station's folder cannot be made.
  BOOL SaveAll(const std::string& station, const std::string& folder);
  void SetMessageSink(MessageSink sink) { m_messageSink = std::move(sink); }
  // The station's folder name: one valid file name, "_" when nothing of it is left.
  static std::string StationFolderName(const std::string& station);

  // --- Search ---
  // Empties hits, then adds "%08x:%02d:%02d:%02d:%02d" (key, start row and column, end row and
  // column) for the first match on every page that has one. TRUE when any page matched.
  // The text is UTF-8; "?" stands for any one character, "*" for one or more up to the next
  // blank or attribute.
  BOOL SearchAll(const std::string& text, std::vector<std::string>& hits, BOOL caseSensitive);
  // TRUE when the page holds the text; the values then give its first match (all 0 on FALSE).
  BOOL SearchPage(TeletextPageKey key, const std::string& text, BOOL caseSensitive, int& startRow,
                  int& startColumn, int& endRow, int& endColumn);

 private:
  struct Match {
    int startRow = 0, startColumn = 0, endRow = 0, endColumn = 0;
  };
  // Slot of a key in the page table, or -1 for a key no page can have.
  static int SlotOf(TeletextPageKey key);
  static int PageIndexOf(WORD page);
  TeletextPage* RecordOf(TeletextPageKey key);
  const TeletextPage* FindPage(TeletextPageKey key, TeletextPageKey* resolved);
  void DropSubPages(int pageIndex);
  TeletextPageKey StoreRecord(int slot, TeletextPageKey key, const BYTE* record, int length);
  // vtCharset: the group of pages without designation, read from the profile when not given.
  BOOL Render(TeletextPageKey key, std::string& html, const std::string& linkPrefix, BOOL reveal,
              const std::string& station, const HitRange* hit, std::optional<int> vtCharset);
  static std::string FixedPage(const std::string& title,
                               std::initializer_list<std::string> lines);
  void AppendCells(std::string& html, const std::string& linkPrefix, BOOL reveal,
                   const TeletextCharset& charset, const HitRange* hit);
  // The character each code shows as compared, and which may start a match, for one character
  // set; kept from page to page while the set stays.
  struct SearchTables {
    static constexpr int kMaxWordCodes = 4;
    // Sixteen cells, compared in one go.
    typedef BYTE Cells16 __attribute__((vector_size(16)));
    int option = -1, group = -1;
    char32_t shown[128];
    bool starts[256];  // by the byte as stored, with its parity bit
    // The 7-bit codes that may start a match, each in all sixteen bytes; wordCodes -1 when
    // there are more than kMaxWordCodes of them.
    int wordCodes = 0;
    Cells16 startCodes[kMaxWordCodes];
    void Prepare(const TeletextCharset& charset, const std::u32string& pattern,
                 BOOL caseSensitive);
    size_t NextStart(const BYTE* cells, size_t at, size_t end) const;
  };
  bool SearchIn(TeletextPageKey key, const std::u32string& pattern, BOOL caseSensitive,
                int vtCharset, SearchTables& tables, Match& match);
  std::string StationIndex(const std::vector<TeletextPageKey>& keys, const std::string& name);
  void WriteCombinedIndex(const std::string& folder);

  // The search hit (set when a hit is opened).
  HitRange m_Hit;
  TeletextPageKey m_HitKey = kNoHit;

  // Dense table by page number (the 800 decimal pages 100..899) and sub-page code (0..0x40);
  // the placeholder bit of a page marks it as a page with sub-pages.
  std::vector<std::unique_ptr<TeletextPage>> m_pages;
  std::bitset<800> m_placeholder;
  std::recursive_mutex m_lock;

  // GUI thread: the page being rendered and its cells, the page being searched.
  TeletextPage m_renderPage{};
  TeletextCells m_cells{};
  TeletextPage m_searchPage{};

  BYTE m_clock[8];  // under m_lock

  MessageSink m_messageSink;
};
