// The texts of a job's properties, as the job list and the overlap dialog show them.
#include <cstdio>

#include "foundation/CmdLineParams.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "scheduler/TaskSummary.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"

namespace {

// Monday first, as the lists show the days.
struct Day {
  WORD bit;
  const char* shortKey;
};
// The order of this table is the order of the days in every list text; the bits themselves start
// with Sunday.
const Day kDays[] = {{TASK_MONDAY, "IDS_SMALL_WEEKDAY_1"},   {TASK_TUESDAY, "IDS_SMALL_WEEKDAY_2"},
                     {TASK_WEDNESDAY, "IDS_SMALL_WEEKDAY_3"}, {TASK_THURSDAY, "IDS_SMALL_WEEKDAY_4"},
                     {TASK_FRIDAY, "IDS_SMALL_WEEKDAY_5"},   {TASK_SATURDAY, "IDS_SMALL_WEEKDAY_6"},
                     {TASK_SUNDAY, "IDS_SMALL_WEEKDAY_7"}};

std::string Text(const char* key) { return glbLangMaster.LocalizeString(key); }

// The list without its trailing blanks and then one trailing ",".
std::string TrimList(std::string list) {
  while (!list.empty() && list.back() == ' ') list.pop_back();
  // Only one comma goes, which is enough for the separator GetWeekdayList leaves at the end: "A,
  // B, " becomes "A, B".
  if (!list.empty() && list.back() == ',') list.pop_back();
  return list;
}

}  // namespace

std::string CTaskSummary::GetWeekdayName(int weekday) {
  // Weekday 1 is Sunday but the text keys count from Monday, so Sunday's key 7 stands first:
  // weekday 1 reads slot 0, key 7, and weekday 2 reads slot 1, key 1.
  static const char* const kKeys[] = {"IDS_STR_WEEKDAY_7", "IDS_STR_WEEKDAY_1",
                                      "IDS_STR_WEEKDAY_2", "IDS_STR_WEEKDAY_3",
                                      "IDS_STR_WEEKDAY_4", "IDS_STR_WEEKDAY_5",
                                      "IDS_STR_WEEKDAY_6"};
  if (weekday < 1 || weekday > 7) return " ";
  return Text(kKeys[weekday - 1]);
}

std::string CTaskSummary::GetWeekdayList(WORD weekdays) {
  std::string list;
  // An empty mask gives an empty text. The separator after the last day stays, and GetTrigger
  // trims it.
  for (const Day& day : kDays)
    if (weekdays & day.bit) list += Text(day.shortKey) + ", ";
  return list;
}

std::string CTaskSummary::GetTimerOptionText(int timerOption) {
  // The option is the index, so the order here must match the numbers.
  static const char* const kKeys[] = {"IDS_TO_NONE", "IDS_TO_CLOSE", "IDS_TO_STANDBY",
                                      "IDS_TO_SHUTDOWN", "IDS_TO_HIBERNATE"};
  if (timerOption < 0 || timerOption > 4) return {};
  return Text(kKeys[timerOption]);
}

std::string CTaskSummary::GenerateDeviceKey(int deviceType, int deviceIndex) {
  // Type 0 passes the check for negative values in GetDeviceName and ends here without a family.
  const char* family = deviceType == 1   ? "PCI2"
                       : deviceType == 2 ? "PCI3"
                       : deviceType == 3 ? "USB2"
                                         : nullptr;
  if (!family) {
    TraceErr("CTaskSummary::GenerateDeviceKey() Invalid Device!");
    return "Unknow";
  }
  return std::string(family) + "_" + std::to_string(deviceIndex);
}

std::string CTaskSummary::GetTrigger(int triggerType, WORD& weekdays, std::time_t time) {
  // Daily and one-time triggers overwrite the caller's mask; weekly only reads it, so it must be
  // set before the call.
  if (triggerType == TASK_DAILY) {
    weekdays = TASK_ALL_DAYS;
    return "Täglich (" + TrimList(GetWeekdayList(weekdays)) + ")";
  }
  if (triggerType == TASK_WEEKLY) return "Wöchentlich (" + TrimList(GetWeekdayList(weekdays)) + ")";
  std::tm local{};
  // -1 is tested by itself because localtime_r would accept it as the second before the epoch.
  if (time != -1 && localtime_r(&time, &local)) {
    // tm_wday counts from Sunday as 0, so a Wednesday gives 1 << 3 = 8.
    weekdays = static_cast<WORD>(1 << local.tm_wday);
  } else {
    TraceErr("CTaskSummary::GetTrigger() Invalid Weekday!");
    // No day is left to show, so the text becomes "Einmalig ()".
    weekdays = 0;
  }
  return "Einmalig (" + TrimList(GetWeekdayList(weekdays)) + ")";
}

std::string CTaskSummary::GetDeviceName(const std::string& deviceCode) {
  CCmdLineParams params(deviceCode.c_str());
  const int type = params.GetDeviceType(0);
  const int index = params.GetDeviceIndex(0);
  if (type < 0 || index < 0) {
    TraceMsg("CTaskSummary::AddUpdateItemToList() Invalid Device Type+Index");
    return "?";
  }
  return GenerateDeviceKey(type, index);
}

std::string CTaskSummary::GetChannelName(CProgramServices& services, const std::string& serviceKey) {
  // Without a channel tree (yet) there is no name; that is no error here.
  IBDATreeView* tree = services.m_pTreeView.load();
  // The pointer was loaded once, so the null check and the lookup use the same tree.
  ITreeItem* item = tree ? tree->FindTreeItemByKey(IBDATreeView::TREE_HIDDEN, serviceKey) : nullptr;
  return item ? item->GetName() : std::string();
}

std::string CTaskSummary::FormatTime(std::time_t time, const char* format) {
  std::tm local{};
  if (time == -1 || !localtime_r(&time, &local)) return {};
  char text[64];
  const size_t n = std::strftime(text, sizeof text, format, &local);
  // strftime returns 0 when the text and its terminator exceed the 64 bytes, and the buffer is
  // then undefined; building from the length gives an empty text instead.
  return std::string(text, n);
}
