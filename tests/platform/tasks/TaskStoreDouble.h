// What the tests of the job store and of its users share: a store in a folder of the test's,
// with or without a user manager whose systemctl the test plays, and local times.
#pragma once

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

#include "platform/core/Path.h"
#include "platform/tasks/Tasks.h"

namespace testing_support {

// The user manager's systemctl: every call is recorded as its words joined by blanks, and a
// call that contains `failOn` fails.
class SystemctlDouble {
 public:
  // A store in the folder ("tasks" and "units folder" below it).
  platform::TaskStoreOptions Options(const std::string& folder, bool manager, bool wake = true) {
    platform::TaskStoreOptions options;
    options.folder = platform::JoinPath(folder, "tasks");
    options.unitFolder = platform::JoinPath(folder, "units folder");
    options.managerPresent = manager;
    options.wakeArmable = wake;
    options.systemctl = [this](const std::vector<std::string>& args) {
      std::string call;
      for (const auto& a : args) call += (call.empty() ? "" : " ") + a;
      calls.push_back(call);
      return !failOn.empty() && call.find(failOn) != std::string::npos ? EIO : 0;
    };
    return options;
  }

  std::vector<std::string> calls;
  std::string failOn;
};

inline std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second = 0) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

}  // namespace testing_support
