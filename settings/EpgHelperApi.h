// The guide collector as the settings object holds it: the one collector of the program is made
// by the settings object's constructor and destroyed with it. The guide subsystem implements it
// and hands its factory to the settings object at start (see CBDASettings::Services); its users
// reach the collector through CBDASettings::GetEpgHelper.
#pragma once

#include <memory>

class IEpgHelper {
 public:
  // Stops what the collector still runs (its writer and section readers) before it goes.
  virtual ~IEpgHelper() = default;
};

// Makes the collector; called once, on the GUI thread, while the settings object is built.
using EpgHelperFactory = std::unique_ptr<IEpgHelper> (*)();
