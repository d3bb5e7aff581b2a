// The virtual CAM: a register-level emulator of an EN 50221 conditional-access module for the
// Common Interface slot of a virtual receiver, and for tests.
//
// The slot side is what a receiver's CI slot hardware sees: card detect, the reset line,
// attribute memory (a DVB CIS and the configuration option register) and the four command
// interface registers (data; command/status with DA, FR, WE, RE and RS, SR, SW, HC; size low
// and high). Behind them the module speaks the module side of the link layer (LPDUs of the
// negotiated size with the more/last bit), the transport layer (Create_T_C, C_T_C_Reply, T_SB
// with DA, T_RCV, T_Data_Last / T_Data_More, polls), sessions (it opens resource manager,
// application information, conditional access, date-time and MMI sessions) and the resources:
// profile exchange, application information with its menu string, CA system ids, date-time
// enquiry, an MMI menu tree with lists and enquiries (a blind PIN prompt among them), and a log
// of the CA PMTs it received and what it therefore "descrambles".
//
// Tests script it: insert, remove, answer slowly, stay silent, stay busy for a while or refuse to
// become free, report a bogus size, send malformed units at each layer, open sessions of any
// resource and version, send menu texts in parts.
//
// Plugging it into a receiver's slot: card detect reads IsInserted(); the module reset line
// (the control register's reset bit, USB request 69) drives SetReset(); attribute-space reads
// and writes (DEBI space 0x3000, USB requests 67 and 68) go to ReadAttribute / WriteAttribute
// with the 12-bit offset; I/O-space accesses (DEBI space 0x1000, USB requests 65 and 66, and
// the block requests 71 to 76 byte by byte) go to ReadRegister / WriteRegister with the
// register number (offset & 3). Routing the transport stream through the module is the
// receiver's own business.
//
// Threads: every member may be called from any thread; one lock serialises them. Nothing here
// blocks or calls out.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {

// One screen of the module's MMI. A menu or list choice k (1-based) leads to next[k-1]; a
// missing entry or -1 closes the MMI; choice 0 closes it too. An enquiry compares the answer
// with `expected` and goes on to nextOk or nextWrong (-1 closes).
struct VcamScreen {
  enum Kind { MENU, LIST, ENQUIRY };
  Kind kind = MENU;
  std::string title, subtitle, bottom;  // menu and list
  std::vector<std::string> items;
  std::vector<int> next;
  std::string prompt;  // enquiry
  bool blind = false;
  uint8_t answerLength = 0;
  std::string expected;
  int nextOk = -1;
  int nextWrong = -1;
  int parent = -1;  // where the back choice (menu answer 0) leads; -1 leaves the menu
};

struct VcamConfig {
  uint16_t bufferSize = 128;                         // the module's own buffer size
  std::vector<uint16_t> caSystemIds{0x0B00, 0x0100};  // announced in ca_info
  std::string menuString = "Lumivox CAM";            // application_info
  uint8_t dateTimeInterval = 0;                      // of the date_time_enq it sends
  uint8_t resourceVersion = 1;                       // version of the resources it asks for
  size_t maxTpduData = 255;      // larger SPDUs leave in several T_Data_More / T_Data_Last
  size_t menuPartSize = 0;       // non-zero: menus and lists leave as *_more parts of this size
  size_t textPartSize = 0;       // non-zero: their texts leave as text_more parts of this size
  std::vector<VcamScreen> screens;  // empty: the default tree (see DefaultScreens)
  std::vector<uint8_t> cis;         // empty: DefaultCis()
};

// A ca_pmt as the module understood it.
struct VcamCaPmt {
  struct Stream {
    uint8_t type = 0;
    uint16_t pid = 0;
    uint8_t cmd = 0;  // 0 when the stream carries no CA descriptors
    std::vector<uint16_t> caIds;
  };
  std::vector<uint8_t> apdu;  // as received
  bool valid = false;         // false: malformed (the module ignored it)
  uint8_t listManagement = 0;
  uint16_t programNumber = 0;
  uint8_t version = 0;
  uint8_t programCmd = 0;  // 0 when the program level carries no CA descriptors
  std::vector<uint16_t> programCaIds;
  std::vector<Stream> streams;
};

struct VcamOpenResult {
  uint32_t resource = 0;
  uint8_t status = 0;
  uint16_t ssnb = 0;
};

class VirtualCam {
 public:
  // Command interface registers and bits.
  enum : int { REG_DATA = 0, REG_COMSTAT = 1, REG_SIZE_LOW = 2, REG_SIZE_HIGH = 3 };
  enum : uint8_t { STA_DA = 0x80, STA_FR = 0x40, STA_WE = 0x02, STA_RE = 0x01 };
  enum : uint8_t { CMD_RS = 0x08, CMD_SR = 0x04, CMD_SW = 0x02, CMD_HC = 0x01 };
  static constexpr uint16_t kCorAddress = 0x200;
  static constexpr uint8_t kConfigIndex = 0x0F;

  explicit VirtualCam(VcamConfig config = {});
  ~VirtualCam();
  VirtualCam(const VirtualCam&) = delete;
  VirtualCam& operator=(const VirtualCam&) = delete;

  static std::vector<uint8_t> DefaultCis();
  static std::vector<VcamScreen> DefaultScreens();

  // The module's millisecond clock (default: the platform tick count).
  void SetClock(std::function<uint32_t()> clock);

  // --- slot side ---
  void Insert();
  void Remove();
  bool IsInserted() const;
  // The reset line: while on, the module is held in reset; releasing it starts it afresh
  // (COR unwritten, no buffer size, no connections).
  void SetReset(bool on);
  // Attribute memory: the CIS on even addresses, the COR at kCorAddress. 0xFF when empty.
  uint8_t ReadAttribute(uint16_t address) const;
  void WriteAttribute(uint16_t address, uint8_t value);
  // Command interface registers; 0xFF until the COR holds the DVB configuration index.
  uint8_t ReadRegister(int reg);
  void WriteRegister(int reg, uint8_t value);

  // --- scripting ---
  void SetAnswerDelay(uint32_t ms);  // what the module sends becomes readable this much later
  void SetSilent(bool on);           // no transport answers at all
  void SetNeverFree(bool on);        // FR never rises
  void SetBusy(uint32_t ms);         // FR stays low for this long from now
  void SetSizeOverride(std::optional<uint16_t> size);  // what the size registers read
  void InjectLpdu(std::vector<uint8_t> lpdu);          // raw bytes for the data register, now
  void InjectTpdu(std::vector<uint8_t> tpdu);  // answers the host's next TPDU with these bytes
  void InjectSpdu(std::vector<uint8_t> spdu);  // raw SPDU on the first connection
  // Raw APDU on the open session of the resource class (identifier bits 16-29).
  bool InjectApdu(uint16_t resourceClass, std::vector<uint8_t> apdu);
  void OpenSession(uint32_t resource);
  bool CloseSession(uint16_t ssnb);
  void RequestTransportConnection();        // Request_T_C with the next status byte
  void DeleteTransportConnection(uint8_t tcid);  // Delete_T_C with its next status byte
  void ShowScreen(int index);               // opens the MMI if needed and shows the screen

  // --- what the module saw ---
  bool IsConfigured() const;  // COR written with the DVB configuration index
  uint8_t Cor() const;
  uint16_t NegotiatedBufferSize() const;
  size_t PendingOutput() const;  // LPDUs waiting to be read
  std::vector<std::string> Events() const;
  std::vector<VcamOpenResult> OpenResults() const;
  std::vector<uint32_t> HostResources() const;  // the host's profile
  std::map<uint16_t, uint32_t> Sessions() const;  // session number -> resource
  std::vector<std::vector<uint8_t>> DateTimes() const;
  std::vector<std::string> Answers() const;     // answ texts ("<cancel>" for the cancel form)
  std::vector<int> MenuChoices() const;
  std::vector<VcamCaPmt> CaPmts() const;
  // Program number -> elementary PIDs currently descrambled.
  std::map<uint16_t, std::set<uint16_t>> Descrambled() const;
  int CurrentScreen() const;  // -1 when the MMI shows nothing

 private:
  struct Impl;
  mutable std::mutex m_mutex;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace platform
