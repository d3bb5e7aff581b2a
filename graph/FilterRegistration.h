// Which component classes are "registered" on this system, as the start-up checks ask through
// the classes root ("CLSID\{id}\InprocServer32"). Our own components are served by the program
// file. A decoder class stands for a family of GStreamer elements (the settings' element
// choices): it is served by the plugin file of the family's first installed element, and is
// missing when none is installed.
#pragma once

#include <string>

// The file serving the class (braced id, either case); FALSE when none does.
bool FindFilterServer(const std::string& classId, std::string& file);
// Makes FindFilterServer the registry's answer. Any thread; once is enough.
void InstallFilterRegistrationProbe();
