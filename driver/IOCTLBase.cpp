/*
 * Finds driver devices by category and name, opens one and carries its control requests. The
 * constructor fixes the lookup name and counts the matches; OpenNth turns an index into a path and
 * the path into the handle m_hDevice. The helpers ending in With pack and unpack little-endian
 * byte buffers and go through Request, with the control code supplied by the subclass. Until
 * OpenNth has succeeded, Request refuses everything.
 */
#include "driver/IOCTLBase.h"

#include <cstring>

namespace {

// FriendlyNames are compared as the system converted them: cut to the buffer the lookup used.
bool SameName(const std::string& friendlyName, const char* name, size_t buffer) {
  // One place is left for the terminator: with a buffer of 200, the first 199 characters are
  // compared.
  return friendlyName.substr(0, buffer - 1) == name;
}

// The two lookups cut at different lengths, so they can disagree on very long names: a name of 210
// characters is not counted but can still be found by path.
constexpr size_t kCountNameBuffer = 200;
constexpr size_t kPathNameBuffer = 260;

}  // namespace

// With storeName, a name that does not fit m_szFriendlyName with its terminator is dropped rather
// than cut, since a shortened name could match another device.
CIOCTLBase::CIOCTLBase(platform::DeviceCategory category, const char* name, bool storeName)
    : m_category(category),
      m_lookupName(!name                                  ? ""
                   : !storeName                           ? name
                   : std::strlen(name) < BDAAPI_NAME_SIZE ? name
                                                          : "") {
  if (storeName) std::memcpy(m_szFriendlyName, m_lookupName.c_str(), m_lookupName.size() + 1);
  // Counted once, here; devices plugged in or removed later do not change this number.
  m_nDeviceCount = GetDeviceCount(category, m_lookupName.c_str());
}

CIOCTLBase::~CIOCTLBase() { CloseDevice(); }

int CIOCTLBase::GetDeviceCount(platform::DeviceCategory category, const char* name) {
  if (!name || !*name) return 0;
  int count = 0;
  for (const auto& device : platform::EnumerateDevices(category))
    if (SameName(device.friendlyName, name, kCountNameBuffer)) ++count;
  return count;
}

BOOL CIOCTLBase::FindDevicePath(platform::DeviceCategory category, const char* name, int n,
                                char* buffer, int size) {
  if (!name || !*name || !buffer || n < 0) return FALSE;
  int match = 0;
  for (const auto& device : platform::EnumerateDevices(category)) {
    if (!SameName(device.friendlyName, name, kPathNameBuffer)) continue;
    // The counter moves on matches only. For devices A, B, A and the name A, n = 1 passes the
    // first A at 0, skips B and takes the second A. If that path does not fit, the search ends
    // with FALSE.
    if (match++ == n) return ReadDevicePath(device, buffer, size);
  }
  return FALSE;
}

BOOL CIOCTLBase::ReadDevicePath(const platform::DeviceEntry& device, char* buffer, int size) {
  // The size is tested for being positive before the cast, as a negative value would turn into a
  // huge bound. A size of 260 takes up to 259 characters plus the terminator.
  if (!buffer || size <= 0 || device.devicePath.size() > static_cast<size_t>(size - 1))
    return FALSE;
  std::memcpy(buffer, device.devicePath.c_str(), device.devicePath.size() + 1);
  return TRUE;
}

BOOL CIOCTLBase::CloseDevice() {
  m_hDevice.reset();
  return TRUE;
}

std::string CIOCTLBase::GetHardwareId() const {
  return m_hDevice ? m_hDevice->HardwareId() : std::string();
}

// Index and handle are dropped before the search, so each failure leaves the object closed with
// index -1.
BOOL CIOCTLBase::OpenNth(uint32_t n, bool storePath) {
  m_nOpenedIndex = -1;
  CloseDevice();
  char path[BDAAPI_NAME_SIZE];
  // FindDevicePath takes an int, so larger indexes are refused before the cast could make them
  // negative.
  if (n > 0x7FFFFFFF ||
      !FindDevicePath(m_category, m_lookupName.c_str(), static_cast<int>(n), path, sizeof path))
    return FALSE;
  auto device = platform::OpenDevicePath(path);
  if (!device) return FALSE;
  m_hDevice = std::move(device);
  m_nOpenedIndex = static_cast<int32_t>(n);
  // Both buffers have BDAAPI_NAME_SIZE bytes, so the copy fits. Without storePath, m_szDevicePath
  // keeps its earlier content.
  if (storePath) std::memcpy(m_szDevicePath, path, std::strlen(path) + 1);
  return TRUE;
}

// Cuts a path that is too long and still returns TRUE: size 8 gives 7 characters and the
// terminator. A size of 0 or less writes nothing.
BOOL CIOCTLBase::CopyDevicePath(char* buffer, int size) const {
  if (!buffer) return FALSE;
  if (size <= 0) return TRUE;
  std::strncpy(buffer, m_szDevicePath, static_cast<size_t>(size) - 1);
  // strncpy writes no terminator when it cuts, so the last byte is set here.
  buffer[size - 1] = 0;
  return TRUE;
}

BOOL CIOCTLBase::Request(uint32_t code, const void* in, uint32_t inSize, void* out,
                         uint32_t outSize, uint32_t* returned) {
  uint32_t ignored = 0;
  // Gives the rest of the method a valid target, so callers may pass null when the byte count does
  // not matter.
  if (!returned) returned = &ignored;
  *returned = 0;
  if (!m_hDevice || code == 0) return FALSE;
  return m_hDevice->Control(code, in, inSize, out, outSize, returned) ? TRUE : FALSE;
}

BOOL CIOCTLBase::QueryExact(uint32_t code, void* out, uint32_t size) {
  uint32_t returned = 0;
  // A short answer counts as failure, which is why callers can pass uninitialised buffers and
  // decode them only after TRUE.
  return Request(code, nullptr, 0, out, size, &returned) && returned == size;
}

int CIOCTLBase::SetRecordStateWith(uint32_t code, int32_t state) {
  uint8_t in[4];
  platform::ctl::WriteLe32(in, static_cast<uint32_t>(state));
  return Request(code, in, sizeof in, nullptr, 0, nullptr) ? BDAAPI_OK : BDAAPI_REQUEST_FAILED;
}

// Each pointer may be null. All given counters are cleared first, so a failed request leaves
// zeros, and so do counters the driver did not return: 18 bytes fill four counters and the other
// three stay 0.
int CIOCTLBase::GetDriverStatusWith(uint32_t code, int32_t* counters[7]) {
  for (int i = 0; i < 7; ++i)
    if (counters[i]) *counters[i] = 0;
  uint8_t out[platform::ctl::kDriverStatusSize] = {};
  uint32_t returned = 0;
  if (!Request(code, nullptr, 0, out, sizeof out, &returned)) return BDAAPI_REQUEST_FAILED;
  // As many counters as whole words came back.
  for (uint32_t i = 0; i < returned / 4 && i < 7; ++i)
    if (counters[i]) *counters[i] = static_cast<int32_t>(platform::ctl::ReadLe32(out + 4 * i));
  return BDAAPI_OK;
}

BOOL CIOCTLBase::GetMACWith(uint32_t code, uint32_t* low, uint32_t* high) {
  uint8_t out[8];
  if (!low || !high || !QueryExact(code, out, sizeof out)) return FALSE;
  *low = platform::ctl::ReadLe32(out);
  *high = platform::ctl::ReadLe32(out + 4);
  return TRUE;
}

BOOL CIOCTLBase::GetDrvVersionWith(uint32_t code, uint8_t* b1, uint8_t* b2, uint8_t* b3,
                                   uint8_t* b4) {
  uint8_t out[4];
  // The pointers are checked before the request is sent, and on failure none of the outputs is
  // written.
  if (!b1 || !b2 || !b3 || !b4 || !QueryExact(code, out, sizeof out)) return FALSE;
  // b1 gets the highest byte: 0x01020304 gives 1, 2, 3, 4.
  uint32_t v = platform::ctl::ReadLe32(out);
  *b1 = uint8_t(v >> 24);
  *b2 = uint8_t(v >> 16);
  *b3 = uint8_t(v >> 8);
  *b4 = uint8_t(v);
  return TRUE;
}

// Reads four 16-bit words. For an answer of 1, 2, 3, 4 the outputs are 1, 3, 2, 4 with pciOrder
// and 1, 2, 3, 4 without it.
BOOL CIOCTLBase::GetDeviceIDsWith(uint32_t code, bool pciOrder, uint16_t* a, uint16_t* b,
                                  uint16_t* c, uint16_t* d) {
  uint8_t out[8];
  if (!a || !b || !c || !d || !QueryExact(code, out, sizeof out)) return FALSE;
  uint16_t w[4];
  for (int i = 0; i < 4; ++i) w[i] = platform::ctl::ReadLe16(out + 2 * i);
  // PCI drivers give vendor, device, subsystem vendor, subsystem; the callers expect the
  // subsystem vendor second.
  *a = w[0];
  *b = pciOrder ? w[2] : w[1];
  *c = pciOrder ? w[1] : w[2];
  *d = w[3];
  return TRUE;
}

int CIOCTLBase::GetDVBTFakeModeWith(uint32_t code, int32_t* flag) {
  // Tested here because Request returns the same FALSE for a closed device and for a failed
  // request.
  if (!m_hDevice) return BDAAPI_NOT_OPEN;
  uint8_t out[4];
  uint32_t returned = 0;
  if (!Request(code, nullptr, 0, out, sizeof out, &returned)) return BDAAPI_REQUEST_FAILED;
  if (returned != 4) return BDAAPI_WRONG_SIZE;
  if (flag) *flag = static_cast<int32_t>(platform::ctl::ReadLe32(out));
  return BDAAPI_OK;
}

int CIOCTLBase::SendDiSEqCMsgWith(uint32_t code, const uint8_t* message, uint8_t length,
                                  uint8_t repeat, uint8_t burst, uint8_t polarisation) {
  using namespace platform::ctl;
  if (!m_hDevice) return BDAAPI_NOT_OPEN;
  // The request holds six message bytes; a longer message cannot be sent.
  if (length > kDiseqcMaxMessage || (length && !message)) return BDAAPI_FAILED;
  // Zeroed, so message places beyond the given length go out as 0. Byte 0 holds the length and the
  // message starts at byte 1.
  uint8_t request[kDiseqcRequestSize] = {};
  request[0] = length;
  if (length) std::memcpy(request + 1, message, length);
  request[kDiseqcRepeatOffset] = repeat;
  request[kDiseqcBurstOffset] = burst;
  request[kDiseqcPolarisationOffset] = polarisation;
  uint8_t status = 0;
  uint32_t returned = 0;
  // A request that succeeds without returning the status byte is a failure too; otherwise the
  // preset 0 would pass as the driver's answer.
  if (!Request(code, request, sizeof request, &status, 1, &returned) || returned < 1)
    return BDAAPI_REQUEST_FAILED;
  // Status 0 to 2 goes to the caller unchanged; anything higher becomes BDAAPI_FAILED.
  return status <= 2 ? static_cast<int>(status) : static_cast<int>(BDAAPI_FAILED);
}
