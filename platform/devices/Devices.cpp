/*
 * Builds the backend on first use and forwards enumeration, opening and virtual-receiver lookup to
 * it. Each call works on its own shared_ptr, so a reload on another thread cannot destroy the
 * backend under it. Removal watchers are kept apart from the backend and stay registered across a
 * reload.
 */
#include "platform/devices/Devices.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/devices/CallbackSet.h"
#include "platform/devices/DeviceBackend_p.h"
#include "platform/devices/VirtualReceiver.h"
#include "platform/devices/VirtualReceivers.h"
#include "platform/trace/Trace.h"

namespace platform {
namespace {

std::mutex g_backendLock;
std::shared_ptr<DeviceBackend> g_backend;
// Also true after a choice that gave no backend, so a null g_backend is not retried or traced
// again until a reload.
bool g_loaded = false;

CallbackSet<RemovalCallback> g_watchers;

// Creation happens under the lock, so two first callers cannot build two backends; the Make
// functions must not call back into here.
std::shared_ptr<DeviceBackend> Backend() {
  std::lock_guard<std::mutex> guard(g_backendLock);
  if (!g_loaded) {
    g_loaded = true;
    switch (SelectedDeviceBackend()) {
      case DeviceBackendKind::Virtual: g_backend = MakeVirtualBackend(); break;
      case DeviceBackendKind::LinuxDvb: g_backend = MakeDvbBackend(); break;
      case DeviceBackendKind::None:
        TraceError("LUMIVOX_DEVICES=\"%s\": no such device backend (virtual, dvb)",
                   std::getenv("LUMIVOX_DEVICES"));
        break;
    }
  }
  return g_backend;
}

}  // namespace

// Unset and empty both mean virtual; the match is case-sensitive, so "DVB" gives None.
DeviceBackendKind SelectedDeviceBackend() {
  const char* v = std::getenv("LUMIVOX_DEVICES");
  std::string kind = v ? v : "";
  if (kind.empty() || kind == "virtual") return DeviceBackendKind::Virtual;
  if (kind == "dvb") return DeviceBackendKind::LinuxDvb;
  return DeviceBackendKind::None;
}

// Only drops the backend; the next Backend() call reads the environment again and builds a new
// one.
void ReloadDevices() {
  std::shared_ptr<DeviceBackend> old;
  {
    std::lock_guard<std::mutex> guard(g_backendLock);
    old = std::move(g_backend);
    g_loaded = false;
  }
  old.reset();  // outside the lock: a backend may stop threads as it goes
}

std::vector<DeviceEntry> EnumerateDevices(DeviceCategory category) {
  auto backend = Backend();
  return backend ? backend->Enumerate(category) : std::vector<DeviceEntry>{};
}

std::unique_ptr<Device> OpenDevicePath(const std::string& path, int* error) {
  auto backend = Backend();
  if (!backend) {
    if (error) *error = ENODEV;
    return nullptr;
  }
  return backend->Open(path, error);
}

// An explicit system wins over the details: DvbS with Psk8 is false, Any with Psk8 is true.
bool AsksForDvbS2(const TuneRequest& r) {
  if (r.satelliteSystem != SatelliteSystem::Any) return r.satelliteSystem == SatelliteSystem::DvbS2;
  const PskModulation m = r.details.modulation;
  return r.details.secondGeneration || (m != PskModulation::Any && m != PskModulation::Qpsk);
}

uint64_t WatchDeviceRemoval(RemovalCallback callback) {
  return g_watchers.Add(std::move(callback));
}

void UnwatchDeviceRemoval(uint64_t id) { g_watchers.Remove(id); }

void detail::NotifyDeviceRemoved(const std::string& hardwareId) { g_watchers.Call(hardwareId); }

std::shared_ptr<VirtualReceiver> FindVirtualReceiver(const std::string& name) {
  auto backend = Backend();
  return backend ? backend->FindVirtual(name) : nullptr;
}

bool RemoveVirtualReceiver(const std::string& name) {
  // This reference keeps the receiver alive through Remove() even if a reload drops the backend
  // meanwhile.
  auto receiver = FindVirtualReceiver(name);
  if (!receiver) return false;
  receiver->Remove();
  return true;
}

}  // namespace platform
