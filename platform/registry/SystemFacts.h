// Facts of this machine that the registry answers under the operating system's keys.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The processor architecture in the system's words, from the kernel's machine name:
// "x86" for i386 to i686, "AMD64" for x86_64, "ARM64" for aarch64, else the machine name.
std::string ProcessorArchitectureName(std::string_view machine);

// The media framework version value. It has the system's 12-character form: readers take
// characters 3 to 7 as the version number (9.0) and the last two as the revision.
inline constexpr const char* kMediaFrameworkVersion = "4.09.00.0904";

// Whether GStreamer and the plugins the media layer needs are installed; the media framework
// version key exists exactly when this is true. The default probe looks for the plugin files
// once per process; the media layer may install its own answer (nullptr restores the default).
using MediaFrameworkProbe = bool (*)();
void SetMediaFrameworkProbe(MediaFrameworkProbe probe);
bool MediaFrameworkPresent();

// The file that serves a component class, which the registry answers as the default value of
// the class's "CLSID\{id}\InprocServer32" key under the classes root; the key exists exactly
// when the probe finds a file. The class id is the braced text as the caller wrote it. Without
// a probe (the media layer installs one) no class has a server. The probe may be asked from
// any thread.
using ClassServerProbe = bool (*)(const std::string& classId, std::string& file);
void SetClassServerProbe(ClassServerProbe probe);
bool FindClassServer(const std::string& classId, std::string& file);

}  // namespace platform
