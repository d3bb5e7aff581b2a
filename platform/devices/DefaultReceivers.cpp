/*
 * Supplies the receivers file when there is none, reports what is wrong with an existing one, and
 * swaps a bad one for the default. Writing leaves an existing file alone, so replacing first moves
 * the old file aside, then writes the default and only then reloads the devices.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/core/Path.h"
#include "platform/devices/Devices.h"
#include "platform/devices/ReceiversIni.h"
#include "platform/devices/VirtualReceivers.h"
#include "platform/trace/Trace.h"

#ifndef LUMIVOX_DEMO_DIR
// A relative folder unless the build sets another, giving names such as "demo/dvbs-11836h.ts".
#define LUMIVOX_DEMO_DIR "demo"
#endif

namespace platform {

std::string DefaultReceiversIni(const std::string& demoDir) {
  // The name is quoted inside the ini text, and each transponder line gets its own stream file.
  auto file = [&](const char* name) { return "file=\"" + JoinPath(demoDir, name) + "\""; };
  std::string text =
      "# Virtual receivers (format: see platform/devices/ReceiversIni.cpp).\n"
      "# Satellite 19.2E on a PCI card whose driver still shows a separate tuner device.\n"
      "[receiver sat]\n"
      "product = S2-8450\n"
      "driver_version = 4.4.10.18\n"
      "mac = 02:4C:56:00:00:01\n"
      "tuner_range = 10700000 12750000\n"
      "transponder = frequency=11836000 polarisation=H band=high port=A symbol_rate=27500 "
      "strength=82 quality=91 " + file("dvbs-11836h.ts") + "\n"
      "transponder = frequency=12551500 polarisation=V band=high port=A symbol_rate=22000 "
      "strength=76 quality=88 " + file("dvbs-12551v.ts") + "\n"
      "\n"
      "# Cable on a USB box with a virtual CAM in its Common Interface slot.\n"
      "[receiver cable]\n"
      "product = C-8475\n"
      "ci_slot = virtual_cam\n"
      "mac = 02:4C:56:00:00:02\n"
      "tuner_range = 47000 862000\n"
      "transponder = frequency=346000 symbol_rate=6900 modulation=QAM256 strength=90 quality=95 " +
      file("dvbc-346.ts") + "\n"
      "\n"
      "# Terrestrial on a USB stick.\n"
      "[receiver terrestrial]\n"
      "product = TV-Stick\n"
      "mac = 02:4C:56:00:00:03\n"
      "tuner_range = 174000 862000\n"
      "transponder = frequency=506000 bandwidth=8 strength=70 quality=85 " +
      file("dvbt-506.ts") + "\n";
  return text;
}

bool WriteDefaultReceiversIni() {
  std::string path = ReceiversIniPath();
  // An existing file counts as success whatever it holds; its content is judged by
  // ReceiversIniProblem().
  if (IsFile(path)) return true;
  std::string temp = path + ".new";
  {
    // The inner block closes the stream before the rename below.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << DefaultReceiversIni(LUMIVOX_DEMO_DIR);
    // This one test also catches a failed open or write, since the stream keeps its error state.
    if (!out.flush()) {
      TraceError("Cannot write %s", temp.c_str());
      std::remove(temp.c_str());
      return false;
    }
  }
  // Renamed into place so that a reader never sees half a file.
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    TraceError("Cannot write %s", path.c_str());
    std::remove(temp.c_str());
    return false;
  }
  TraceInfo("Wrote the default %s", path.c_str());
  return true;
}

std::string ReceiversIniProblem() {
  const std::string path = ReceiversIniPath();
  // A missing file is no problem, so the answer is empty, as for a good file.
  if (!IsFile(path)) return {};
  const ReceiversFile file = ReadReceiversIni(path);
  // Only the first error is shown; a file that reads without errors but defines no receiver is
  // reported as well.
  if (!file.errors.empty()) return path + ": " + file.errors.front();
  if (file.receivers.empty()) return path + ": no receiver is defined";
  return {};
}

bool ReplaceReceiversIniWithDefault(std::string* keptAs) {
  const std::string path = ReceiversIniPath();
  std::string kept;
  if (IsFile(path)) {
    // Must come before the write, which would otherwise find the old file and change nothing.
    kept = MoveAsideDamaged(path);
    if (kept.empty()) {
      TraceError("Cannot move %s aside: %s", path.c_str(), std::strerror(errno));
      return false;
    }
    TraceImportant("Kept %s as %s; the default receivers take its place", path.c_str(),
                   kept.c_str());
  }
  // Set before the write, so the caller learns the old file's new name even when writing fails; it
  // is empty when there was no file to keep.
  if (keptAs) *keptAs = kept;
  if (!WriteDefaultReceiversIni()) return false;
  ReloadDevices();
  return true;
}

}  // namespace platform
