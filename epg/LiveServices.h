// The guide's collector and the MHP launcher reach the main window from their own threads, partly
// through work queued to the GUI thread that may run after they, and the settings object with its
// services, are gone; and the collector is made and destroyed with the settings object, while that
// is not (or no longer) the program's. Such code keeps the services' address and uses them only
// while they are the program's settings object's.
#pragma once

#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"

// The services when they are still the program's settings object's, else null.
inline CProgramServices* LiveServices(CProgramServices* services) {
  return glbSettings && &glbSettings->ProgramServices() == services ? services : nullptr;
}

// The main window of the services while they are the program's, else null.
inline IMainFrame* LiveMainWindow(CProgramServices* services) {
  CProgramServices* live = LiveServices(services);
  return live ? live->GetMainWnd() : nullptr;
}
