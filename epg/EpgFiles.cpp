/*
 * Turns a service's sorted event list into one HTML guide page and reads such pages back as data.
 * Each event's time cell carries a token of service key, start and duration; BuildEpgPage writes
 * it, and FindEventInFile, ParseEpgLine and ParseEpgToken pick it out again by text search and
 * fixed positions, so markup and parsers must change together. GenerateEpgKey gives the key, which
 * is also the page's file name. Nothing is kept between calls, and the current time comes in as a
 * parameter wherever a page's age or a future start is judged.
 */
#include "epg/EpgFiles.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/LangMaster.h"
#include "foundation/Trace.h"

namespace fs = std::filesystem;

namespace {

// Style sheet and script are addressed relative to the page, in an Html folder beside the guide
// folder. The table opened here is closed at the end of BuildEpgPage.
constexpr const char* kPageHead =
    "<html><head><LINK REL=\"stylesheet\" TYPE=\"text/css\" "
    "HREF=\".\\..\\Html\\ZorbEPGstyles.css\"><SCRIPT Language=\"JavaScript\" "
    "src=\".\\..\\Html\\ZorbEPGscript.js\"></SCRIPT></head><body class=\"bif\" id=\"idif\" "
    "onload=\"CorrigTop()\"><table class=\"t100\" border=0>\r\n";
// Jump targets placed after each day and at the page's end, so an evening hour has a target even
// when no event starts in it or later. 24 occurs only here: the anchors in the rows follow the
// shown hour and stop at 23.
constexpr const char* kEveningAnchors =
    "<a name=\"19\">I</a><a name=\"20\">I</a><a name=\"21\">I</a><a name=\"22\">I</a>"
    "<a name=\"23\">I</a><a name=\"24\">I</a>";
// Must match the span BuildEpgPage writes, up to the quote that opens num: the token begins right
// behind it.
constexpr const char* kTimeCell = "\"cssTime\" num=\"";

// Takes exactly `count` decimal digits; signs and blanks fail. After a failure value may hold the
// digits read so far, so it counts only when the result is true.
bool IsDigits(const std::string& text, size_t pos, size_t count, int& value) {
  if (pos + count > text.size()) return false;
  value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// Five fields of four hex digits, as GenerateEpgKey prints them. No dot or path separator can
// pass, so folder + key + ".htm" names a file directly in the folder.
bool IsServiceKey(const std::string& key) {
  if (key.size() != 20) return false;
  for (char c : key) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool LocalDate(int64_t when, struct tm& out) {
  const time_t t = static_cast<time_t>(when);
  return localtime_r(&t, &out) != nullptr;
}

// Compares local calendar days, not an age of 24 hours: a page written at 23:59 stops being
// today's one minute later. A file that cannot be examined counts as not today's.
bool ModifiedOnDateOf(const std::string& path, int64_t now) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  struct tm file {}, today {};
  if (!LocalDate(info.st_mtime, file) || !LocalDate(now, today)) return false;
  return file.tm_year == today.tm_year && file.tm_mon == today.tm_mon &&
         file.tm_mday == today.tm_mday;
}

bool HasPageExtension(const fs::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".htm";
}

// Text between `from` (at or after pos) and the next "<"; pos moves to that "<".
bool TakeUntilTag(const std::string& line, size_t& pos, std::string& text) {
  const size_t end = line.find('<', pos);
  // pos and text stay as they were when no tag follows.
  if (end == std::string::npos) return false;
  text = line.substr(pos, end - pos);
  pos = end;
  return true;
}

}  // namespace

// Other graph types get an empty key, which IsServiceKey refuses. The type itself is not part of
// the key.
std::string GenerateEpgKey(int onid, int tsid, int serviceId, int fourthKeyWord,
                           int orbitalPosition, int graphType) {
  if (graphType != 1 && graphType != 4) {
    TraceErr("CEPG_Helper::GenerateKey() Unknow eTypeGraph");
    return {};
  }
  // The masks hold each field to four digits: -1 prints as FFFF, not FFFFFFFF, which would shift
  // every position ParseEpgToken relies on. For 1, 1101, 28106, 0 and 192 the key is
  // 0001044D6DCA000000C0.
  char key[32];
  std::snprintf(key, sizeof key, "%04X%04X%04X%04X%04X", onid & 0xFFFF, tsid & 0xFFFF,
                serviceId & 0xFFFF, fourthKeyWord & 0xFFFF, orbitalPosition & 0xFFFF);
  return key;
}

// The result points into the caller's text and lasts no longer than it. The end is cut first, so
// an all-blank text gives an empty view without reading past it.
std::string_view EpgTrimView(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t first = 0, end = text.size();
  while (end > 0 && blank(text[end - 1])) --end;
  while (first < end && blank(text[first])) ++first;
  return text.substr(first, end - first);
}

std::string EpgTrim(const std::string& text) { return std::string(EpgTrimView(text)); }

// No line break survives: "\r" is dropped and "\n" becomes a tag or a space. That keeps each event
// on one line of the page, which ParseEpgLine needs.
std::string EpgHtmlEscape(const std::string& text, bool lineBreaks) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\r': break;
      case '\n': out += lineBreaks ? "<br>" : " "; break;
      default: out += c; break;
    }
  }
  return out;
}

// One pass that never looks again at what it has put out: "&amp;lt;" becomes "&lt;" and not "<".
// Unknown entities are copied as they are.
std::string EpgHtmlUnescape(const std::string& text) {
  static const struct {
    const char* entity;
    char c;
  } kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&amp;", '&'}};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& e : kEntities) {
        if (text.compare(i, std::char_traits<char>::length(e.entity), e.entity) == 0) {
          out += e.c;
          i += std::char_traits<char>::length(e.entity);
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

// Escapes both kinds of quote, so the text fits a script string of either kind.
std::string EpgScriptString(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      // Without this a "</script>" in the text would end the script block in the middle of the
      // string.
      case '<': out += "\\x3C"; break;
      default: out += c; break;
    }
  }
  return out;
}

// Takes the date as "%Y%m%d"; parts missing from a short date stay empty, and a weekday outside 1
// to 7 becomes a blank.
std::string FormatDayHeading(const std::string& startDate, int dayOfWeek) {
  static const char* const kWeekdays[7] = {"IDS_STR_WEEKDAY_1", "IDS_STR_WEEKDAY_2",
                                            "IDS_STR_WEEKDAY_3", "IDS_STR_WEEKDAY_4",
                                            "IDS_STR_WEEKDAY_5", "IDS_STR_WEEKDAY_6",
                                            "IDS_STR_WEEKDAY_7"};
  std::string weekday = " ";
  if (dayOfWeek >= 1 && dayOfWeek <= 7) {
    weekday = EpgHtmlEscape(glbLangMaster.LocalizeString(kWeekdays[dayOfWeek - 1]));
  }
  const std::string year = startDate.substr(0, 4);
  const std::string month = startDate.size() >= 6 ? startDate.substr(4, 2) : std::string();
  const std::string day = startDate.size() >= 8 ? startDate.substr(6, 2) : std::string();
  // The language text is read as a number: 2 to 8 give day.month.year, so 20240305 shows as
  // 05.03.2024. Anything else, including text that is no number (atoi gives 0), gives 2024/03/05.
  const int order = std::atoi(glbLangMaster.LocalizeString("IDS_STR_LANGABBREV").c_str());
  if (order >= 2 && order <= 8) return weekday + ", " + day + "." + month + "." + year;
  return weekday + " " + year + "/" + month + "/" + day;
}

// Relies on the list's sort order for day headings and anchors. `today` is a day of the month;
// only the last two digits of a start date are compared with it.
std::string BuildEpgPage(const std::string& key, const CService& service, int today) {
  std::string page = kPageHead;
  std::string previousDate;
  bool firstDay = true;
  int anchor = -1;
  char number[32];
  DVB_EXTENDED_EVENT e;
  for (size_t i = 0; i < service.Count(); ++i) {
    service.GetEvent(i, e);
    int day = 0;
    const bool isToday = e.StartDate.size() >= 2 &&
                         IsDigits(e.StartDate, e.StartDate.size() - 2, 2, day) && day == today;
    // Each row first closes the cell the previous row or heading left open; the closing tags after
    // the loop end the last one.
    const char* rowOpener = isToday ? "</td></tr>\r\n<tr><td width=35 class=\"tdtim\">"
                                    : "</td></tr>\r\n<tr><td width=35 class=\"tdti2\">";
    const char* cellOpener = isToday ? "</td><td class=\"tdcse\">" : "</td><td class=\"tdose\">";
    std::string t = e.StartTime;
    // Only the token says 24: 00:30 becomes 24:30 with the date unchanged, and MakeFutureTime
    // turns it back into hour 0 of that same date.
    if (t.compare(0, 3, "00:") == 0) t.replace(0, 2, "24");
    std::snprintf(number, sizeof number, "%02d", e.DayOfWeek);
    // Positions in the token: key 0 to 19, date 20 to 27, time 28 to 32, weekday 33 and 34. The
    // num attribute adds "D" at 35 and the duration from 36.
    const std::string token = key + e.StartDate + t + number;
    const std::string id = std::to_string(e.EventId);

    if (firstDay || e.StartDate != previousDate) {
      if (!firstDay) {
        page += "</td></tr>\r\n<tr><td height=30 class=\"tdnon\">";
        page += kEveningAnchors;
        page += "</td></tr>";
      }
      page += "\r\n<tr><td id=\"idday\" class=\"tdday\" colspan=2>";
      page += FormatDayHeading(e.StartDate, e.DayOfWeek);
      firstDay = false;
      previousDate = e.StartDate;
    }

    // The row opener holds the line break, so this comment lands at the end of the line before the
    // event's own. The parsers search for kTimeCell and are not misled by it.
    std::string row = "<!--" + token + "-->";
    row += rowOpener;
    row += "<span class=\"cssTime\" num=\"" + token + "D" + e.Duration +
           "\" onClick=\"recTimer(this)\" style=\"cursor:hand\">";
    row += e.StartTime;
    // Anchors follow the shown hour: a 00:30 event (24:30 in its token) would otherwise take
    // every anchor of the day and make each hour jump land on it.
    int hour = 0;
    // anchor runs on over the whole page and is not reset per day, so each hour gets one anchor
    // here. A first event at 20:15 carries 00 to 20, one at 21:00 then only 21.
    if (IsDigits(e.StartTime, 0, 2, hour) && anchor < hour) {
      row += "<nobr>";
      while (anchor < hour) {
        ++anchor;
        std::snprintf(number, sizeof number, "<a name=\"%02d\">I</a>", anchor);
        row += number;
      }
      row += "</nobr>";
    }
    row += "</span><br>" + e.Duration;
    // An event without a name shows its time and duration only; its texts are left out as well.
    if (!e.Name.empty()) {
      row += cellOpener;
      row += "<span class=\"cssName\" id=\"egal\" onmouseover= \"SetCursor(this," + id +
             ")\" onclick=\"Reveal(this," + id + ")\">" + EpgHtmlEscape(e.Name) + "</span><br>" +
             EpgHtmlEscape(e.Text, true);
      if (!e.ExtendedText.empty()) {
        // The row's id is the event id that the name's Reveal call passes, which ties the two
        // together.
        row += "</td></tr><tr id=\"" + id + "\" class=\"tree\"><td></td><td class=\"tdee\">" +
               EpgHtmlEscape(e.ExtendedText);
      }
    }
    page += row;
  }
  page += "</td></tr>\r\n</table><table height=100%><tr><td>";
  page += kEveningAnchors;
  page += "</td></tr></table></body></html>";
  return page;
}

// The page is written beside its target and then renamed over it, so a reader finds the old page
// or the complete new one, and a failed write leaves the old page in place.
BOOL WriteEpgPageFile(const std::string& path, const std::string& page) {
  const std::string temporary = path + ".tmp";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    TraceErr("CEPG_Helper::WriteEPGFile() Could't create file: %s", path.c_str());
    return FALSE;
  }
  const bool written = std::fwrite(page.data(), 1, page.size(), file) == page.size();
  // fwrite may only have filled the buffer; a full disk can first show when fclose flushes it.
  const bool closed = std::fclose(file) == 0;
  std::error_code error;
  if (written && closed) {
    fs::rename(temporary, path, error);
    if (!error) return TRUE;
  }
  TraceErr("CEPG_Helper::WriteEPGFile() Could't create file: %s", path.c_str());
  fs::remove(temporary, error);
  return FALSE;
}

// Converts a local date and time and accepts it only when it lies after now. `time` is written on
// success only.
BOOL MakeFutureTime(int year, int month, int day, int hour, int minute, int64_t& time,
                    int64_t now) {
  if (hour == 24) hour = 0;
  if (year <= 2003 || day < 1 || day > 31 || month < 1 || month > 12 || hour < 0 || hour > 24 ||
      minute < 0 || minute >= 60) {
    return FALSE;
  }
  struct tm fields {};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  // Lets mktime decide whether summer time applies on that date; 0 would put summer events an hour
  // off.
  fields.tm_isdst = -1;
  const time_t made = mktime(&fields);
  // A day the month does not have (31 April) would roll over into the next month.
  if (made == static_cast<time_t>(-1) || fields.tm_mday != day || fields.tm_mon != month - 1) {
    return FALSE;
  }
  if (static_cast<int64_t>(made) <= now) return FALSE;
  time = made;
  return TRUE;
}

// Start is in seconds since the epoch, duration in seconds: "01:30" gives 5400. An event that has
// already begun is refused, and on any failure both outputs stay untouched.
BOOL ParseEpgToken(const std::string& token, int64_t& start, int64_t& duration, int64_t now) {
  if (token.size() < kEpgTokenLength) return FALSE;
  int year, month, day, hour, minute, hours, minutes;
  if (!IsDigits(token, 20, 4, year) || !IsDigits(token, 24, 2, month) ||
      !IsDigits(token, 26, 2, day) || !IsDigits(token, 28, 2, hour) ||
      !IsDigits(token, 31, 2, minute) || !IsDigits(token, 36, 2, hours) ||
      !IsDigits(token, 39, 2, minutes)) {
    return FALSE;
  }
  // An out-of-range part of the duration counts as zero and does not refuse the event: "25:30"
  // gives 1800 seconds.
  if (hours >= 24) hours = 0;
  if (minutes >= 60) minutes = 0;
  if (!MakeFutureTime(year, month, day, hour, minute, start, now)) return FALSE;
  duration = int64_t(hours) * 3600 + int64_t(minutes) * 60;
  return TRUE;
}

BOOL ParseRecTimerToken(const std::string& line, int64_t& start, int64_t& duration,
                        int64_t now) {
  const size_t at = line.find(kTimeCell);
  if (at == std::string::npos) return FALSE;
  // Only the token's own characters are taken, not the rest of the row.
  return ParseEpgToken(line.substr(at + std::char_traits<char>::length(kTimeCell),
                                   kEpgTokenLength),
                       start, duration, now);
}

// Walks the markup in the order BuildEpgPage writes it: name, "<br>", text, extended text. What is
// missing leaves its field empty, and the texts are unescaped only after cutting, so an escaped
// "<" does not end them early.
void ParseEventTexts(const std::string& line, EpgFileEvent& record) {
  size_t pos = line.find("onclick=\"Reveal(this");
  if (pos == std::string::npos) return;
  pos = line.find('>', pos);
  if (pos == std::string::npos) return;
  ++pos;
  std::string name;
  if (!TakeUntilTag(line, pos, name)) return;
  record.Name = EpgHtmlUnescape(name);
  const std::string rest = line.substr(pos);
  size_t textPos = rest.find("<br>");
  std::string text;
  size_t after = 0;
  if (textPos != std::string::npos) {
    textPos += 4;
    if (TakeUntilTag(rest, textPos, text)) {
      record.Text = EpgHtmlUnescape(text);
      after = textPos;
    }
  }
  // The search starts behind the text, or at the start of the rest when no text was found.
  size_t extended = rest.find("class=\"tdee\">", after);
  if (extended != std::string::npos) {
    extended += std::char_traits<char>::length("class=\"tdee\">");
    const size_t end = rest.find('<', extended);
    record.ExtendedText = EpgHtmlUnescape(rest.substr(extended, end == std::string::npos
                                                                    ? std::string::npos
                                                                    : end - extended));
  }
}

// The record is replaced only once the token has passed; a row without texts still succeeds.
BOOL ParseEpgLine(const std::string& line, EpgFileEvent& record, int64_t now) {
  int64_t start = 0, duration = 0;
  if (!ParseRecTimerToken(line, start, duration, now)) return FALSE;
  const std::string token = line.substr(line.find(kTimeCell) +
                                        std::char_traits<char>::length(kTimeCell));
  record = EpgFileEvent{};
  // 33 characters are key, date and start time, without weekday and duration. The 12 below are the
  // first three key fields: onid, tsid and service id.
  record.Token33 = token.substr(0, 33);
  record.Key12 = token.substr(0, 12);
  record.Start = start;
  record.Duration = duration;
  ParseEventTexts(line, record);
  return TRUE;
}

// A file that cannot be opened gives no lines, the same as an empty one.
std::vector<std::string> ReadEpgLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

// The folder must end with its separator, since the file name is appended directly.
BOOL FindEventInFile(const std::string& folder, int64_t time, const std::string& key,
                     EpgFileEvent& record, int64_t now) {
  // The key comes from a page's address: only a service key may name a file.
  if (!IsServiceKey(key)) return FALSE;
  for (const std::string& line : ReadEpgLines(folder + key + ".htm")) {
    int64_t start = 0, duration = 0;
    // Rows stand in start order, so the first match is the earliest event at or after `time`.
    // Events not after now fail in the parser even when `time` lies in the past.
    if (ParseRecTimerToken(line, start, duration, now) && start >= time) {
      return ParseEpgLine(line, record, now);
    }
  }
  return FALSE;
}

// Every regular .htm file in the folder is judged by its date, whatever its name, so other pages
// kept there would go too. A missing folder ends the loop at once.
void DeleteOldEPGFiles(const std::string& folder, int64_t now) {
  std::error_code error;
  // Collected first and removed after the walk, because a directory iterator need not cope with
  // entries vanishing under it.
  std::vector<fs::path> old;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error) || !HasPageExtension(it->path())) continue;
    if (!ModifiedOnDateOf(it->path().string(), now)) old.push_back(it->path());
  }
  for (const fs::path& path : old) fs::remove(path, error);
}

// Entries that are no service key, such as the empty key of an unknown graph type, are skipped; a
// page that does not exist is no error.
void DeleteEPGFiles(const std::string& folder, const std::vector<std::string>& keys) {
  std::error_code error;
  for (const std::string& key : keys) {
    if (IsServiceKey(key)) fs::remove(folder + key + ".htm", error);
  }
}

// A missing page gives FALSE, like one from an earlier day.
BOOL IsTodayPage(const std::string& path, int64_t now) {
  return ModifiedOnDateOf(path, now) ? TRUE : FALSE;
}
