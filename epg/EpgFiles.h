// The guide's pages: one HTML page per service in the guide folder ("<key>.htm"), which is
// also the guide's only store. Each event row carries a fixed-position token (service key,
// start date and time, day of week, duration) in its comment and in the "num" attribute of its
// time cell; the readers here take events back from a page by that token.
//
// Broadcast texts are outside input: they are HTML-escaped wherever they become markup, and
// escaped once more wherever they go into a script string.
//
// Threads: no state; any thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "epg/EpgEvent.h"
#include "platform/core/Types.h"

// The service key of a guide page: ONID, TSID, service id, the fourth key word and the orbital
// position as "%04X" each; empty for a graph type other than 1 (digital) and 4 (network).
std::string GenerateEpgKey(int onid, int tsid, int serviceId, int fourthKeyWord,
                           int orbitalPosition, int graphType);

// The text without blanks, tabs and line ends at either end.
std::string EpgTrim(const std::string& text);
std::string_view EpgTrimView(std::string_view text);

// Markup text of broadcast text: &, <, > and the double quote escaped; with lineBreaks each
// "\n" becomes "<br>" after the escaping.
std::string EpgHtmlEscape(const std::string& text, bool lineBreaks = false);
// Undoes EpgHtmlEscape's character escapes.
std::string EpgHtmlUnescape(const std::string& text);
// The body of a double-quoted script string: quotes, backslashes and line breaks escaped, and
// "<" written so that no "</script" or "<!--" can form.
std::string EpgScriptString(const std::string& text);

// The heading of a day: localized weekday, then the date in the language's order.
std::string FormatDayHeading(const std::string& startDate, int dayOfWeek);

// The whole page of a service's events (in list order) as it goes into the file. `today` is
// the local day of month that marks today's rows.
std::string BuildEpgPage(const std::string& key, const CService& service, int today);

// Writes the page under a temporary name and renames it into place, so a reader never sees a
// half-written page; FALSE (nothing left behind) when it cannot be written.
BOOL WriteEpgPageFile(const std::string& path, const std::string& page);

// The local time of a date and time (hour 24 taken as 0 of the same date); FALSE when a field
// is out of range (year 2003 or earlier, month, day, hour above 24, minute) or the time is not
// later than `now`.
BOOL MakeFutureTime(int year, int month, int day, int hour, int minute, int64_t& time,
                    int64_t now = std::time(nullptr));

// One event read back from a page.
struct EpgFileEvent {
  std::string Token33;  // key, date and time of the token
  int64_t Start = 0;    // local time
  int64_t Duration = 0; // seconds
  std::string Key12;    // ONID, TSID, service id
  std::string Name, Text, ExtendedText;
};

// Characters of a token up to the end of its duration: key (20), date (8), time (5), day of
// week (2), "D" and the duration (5).
constexpr size_t kEpgTokenLength = 41;
// TRUE when the token (its first kEpgTokenLength characters) is usable and its start is in the
// future.
BOOL ParseEpgToken(const std::string& token, int64_t& start, int64_t& duration,
                   int64_t now = std::time(nullptr));
// TRUE when the line holds a usable token whose start is in the future.
BOOL ParseRecTimerToken(const std::string& line, int64_t& start, int64_t& duration,
                        int64_t now = std::time(nullptr));
// The texts of an event row (unescaped); nothing taken when the row has no name.
void ParseEventTexts(const std::string& line, EpgFileEvent& record);
BOOL ParseEpgLine(const std::string& line, EpgFileEvent& record, int64_t now = std::time(nullptr));
// The first event of the page that starts at or after the time.
BOOL FindEventInFile(const std::string& folder, int64_t time, const std::string& key,
                     EpgFileEvent& record, int64_t now = std::time(nullptr));

// Lines of a text file without their line ends (trailing CRs dropped); empty when unreadable.
std::vector<std::string> ReadEpgLines(const std::string& path);

// The pages ("*.htm") of the folder whose modification date is not the local date of `now`.
void DeleteOldEPGFiles(const std::string& folder, int64_t now = std::time(nullptr));
// The pages of the given service keys.
void DeleteEPGFiles(const std::string& folder, const std::vector<std::string>& keys);
// TRUE when the page of the key exists and was modified on the local date of `now`.
BOOL IsTodayPage(const std::string& path, int64_t now = std::time(nullptr));
