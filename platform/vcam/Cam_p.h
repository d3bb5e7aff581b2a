// Inside the virtual CAM: one class per layer of the module side. Not locked; VirtualCam
// serialises every call. Everything the host sends is checked before use: a malformed unit is
// logged as an event ("error: ...") and ignored.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/vcam/VirtualCam.h"

namespace platform::vcam {

using Bytes = std::vector<uint8_t>;

// Length field coding of EN 50221 (at most two length bytes on the way out).
void PutLength(Bytes& out, size_t n);
// Reads a length field (up to four length bytes); false when it is cut.
bool ReadLength(const uint8_t* p, size_t available, size_t& value, size_t& used);
Bytes MakeApdu(uint32_t tag, const Bytes& body);

// What the module saw, for tests.
struct CamLog {
  std::vector<std::string> events;
  std::vector<VcamOpenResult> openResults;
  std::vector<uint32_t> hostResources;
  std::vector<Bytes> dateTimes;
  std::vector<std::string> answers;
  std::vector<int> menuChoices;
  std::vector<VcamCaPmt> caPmts;
  std::map<uint16_t, std::set<uint16_t>> descrambled;
  void Event(std::string text) { events.push_back(std::move(text)); }
};

struct CamContext {
  VcamConfig config;
  CamLog log;
  std::function<uint32_t()> clock;
  uint32_t answerDelay = 0;
  uint32_t Now() const { return clock ? clock() : 0; }
};

class CamTransport;

// Attribute memory, command interface registers, buffer size negotiation and the module's
// link layer (LPDU reassembly and fragmentation).
class CamInterface {
 public:
  CamInterface(CamContext& ctx, CamTransport& transport) : m_ctx(ctx), m_transport(transport) {}

  void Insert();
  void Remove();
  bool Inserted() const { return m_inserted; }
  void SetReset(bool on);
  uint8_t ReadAttribute(uint16_t address) const;
  void WriteAttribute(uint16_t address, uint8_t value);
  uint8_t ReadRegister(int reg);
  void WriteRegister(int reg, uint8_t value);

  void SendTpdu(uint8_t tcid, const Bytes& tpdu);
  void InjectLpdu(Bytes lpdu);
  void SetNeverFree(bool on) { m_neverFree = on; }
  void SetBusy(uint32_t ms) { m_busyUntil = m_ctx.Now() + ms; }
  void SetSizeOverride(std::optional<uint16_t> size) { m_sizeOverride = size; }
  bool Configured() const { return m_inserted && !m_reset && m_configured; }
  uint8_t Cor() const { return m_cor; }
  uint16_t Negotiated() const { return m_negotiated; }
  size_t PendingOutput() const { return m_out.size(); }

 private:
  struct Output {
    Bytes bytes;
    uint32_t ready = 0;
  };
  void Restart();
  bool OutputReady() const;
  uint8_t Status() const;
  void Command(uint8_t value);
  void WriteData(uint8_t value);
  void ReceiveLpdu(const Bytes& lpdu);

  CamContext& m_ctx;
  CamTransport& m_transport;
  bool m_inserted = false;
  bool m_reset = false;
  bool m_configured = false;
  uint8_t m_cor = 0;
  bool m_neverFree = false;
  std::optional<uint32_t> m_busyUntil;
  std::optional<uint16_t> m_sizeOverride;
  uint8_t m_command = 0;
  uint16_t m_negotiated = 0;
  bool m_sizeWrite = false;  // SW: the next write carries the host's buffer size
  std::deque<Output> m_out;
  bool m_reading = false;
  size_t m_readPos = 0;
  bool m_readError = false;
  uint16_t m_writeSize = 0;
  Bytes m_write;
  bool m_writeError = false;
  std::map<uint8_t, Bytes> m_reassembly;
};

class CamSessions;

// Transport connections of the module side.
class CamTransport {
 public:
  explicit CamTransport(CamContext& ctx) : m_ctx(ctx) {}
  void Attach(CamInterface* link, CamSessions* sessions) {
    m_link = link;
    m_sessions = sessions;
  }
  void Reset();
  void OnTpdu(uint8_t tcid, const Bytes& tpdu);
  // Queues an SPDU for the host to fetch on the connection (the first one when tcid is 0).
  void QueueSpdu(uint8_t tcid, Bytes spdu);
  uint8_t FirstTcid() const { return m_conns.empty() ? 0 : m_conns.begin()->first; }
  void SetSilent(bool on) { m_silent = on; }
  void InjectTpdu(Bytes tpdu) { m_inject = std::move(tpdu); }
  void RequestConnection() { m_requestTc = true; }
  void DeleteConnection(uint8_t tcid) { m_deleteTc.insert(tcid); }

 private:
  struct Conn {
    std::deque<Bytes> out;  // SPDUs for the host
    size_t outPos = 0;      // bytes of out.front() already sent
    Bytes in;               // SPDU being received
  };
  void Respond(uint8_t tcid, Bytes response);
  Bytes StatusByte(uint8_t tcid);
  void OnData(uint8_t tcid, uint8_t tag, const uint8_t* data, size_t length);
  void OnReceive(uint8_t tcid);

  CamContext& m_ctx;
  CamInterface* m_link = nullptr;
  CamSessions* m_sessions = nullptr;
  std::map<uint8_t, Conn> m_conns;
  bool m_silent = false;
  std::optional<Bytes> m_inject;
  bool m_requestTc = false;
  std::set<uint8_t> m_deleteTc;
};

class CamResources;

// Sessions of the module side.
class CamSessions {
 public:
  CamSessions(CamContext& ctx, CamTransport& transport) : m_ctx(ctx), m_transport(transport) {}
  void Attach(CamResources* resources) { m_resources = resources; }
  void Reset();
  void OnConnection(uint8_t tcid);
  void OnDisconnection(uint8_t tcid);
  void OnSpdu(uint8_t tcid, const Bytes& spdu);
  void Open(uint32_t resource);
  bool Close(uint16_t ssnb);
  bool SendApdu(uint16_t ssnb, const Bytes& apdu);
  // The open session of a resource class, 0 when none.
  uint16_t Find(uint16_t resourceClass) const;
  const std::map<uint16_t, uint32_t>& All() const { return m_resource; }

 private:
  void OnOpenResponse(const uint8_t* s, size_t n);
  void Closed(uint16_t ssnb);

  CamContext& m_ctx;
  CamTransport& m_transport;
  CamResources* m_resources = nullptr;
  std::map<uint16_t, uint32_t> m_resource;  // session number -> resource
  std::map<uint16_t, uint8_t> m_tcid;       // session number -> transport connection
  uint8_t m_firstTcid = 0;
};

// The module's MMI: menus, lists and enquiries of the screen tree.
class CamMmi {
 public:
  CamMmi(CamContext& ctx, CamSessions& sessions) : m_ctx(ctx), m_sessions(sessions) {}
  void Reset();
  void Show(int screen);
  void OnOpened(uint16_t ssnb);
  void OnClosed(uint16_t ssnb);
  void OnApdu(uint16_t ssnb, uint32_t tag, const uint8_t* body, size_t length);
  int Current() const { return m_current; }

 private:
  const std::vector<VcamScreen>& Screens() const;
  void Send(int screen);
  void SendList(const VcamScreen& s, bool list);
  void Leave(int next);
  void Close();

  CamContext& m_ctx;
  CamSessions& m_sessions;
  uint16_t m_ssnb = 0;
  bool m_modeSet = false;
  int m_pending = -1;
  int m_current = -1;
};

// The module's CA side: ca_pmt checks, the log and what it descrambles.
class CamCaPmt {
 public:
  explicit CamCaPmt(CamContext& ctx) : m_ctx(ctx) {}
  // Returns the reply APDU for a query, else empty.
  Bytes OnCaPmt(const Bytes& apdu, const uint8_t* body, size_t length);

 private:
  bool Parse(const uint8_t* body, size_t length, VcamCaPmt& out) const;
  void Apply(const VcamCaPmt& pmt);
  bool Ours(const std::vector<uint16_t>& ids) const;

  CamContext& m_ctx;
};

// Resource manager, application information, conditional access and date-time of the module.
class CamResources {
 public:
  CamResources(CamContext& ctx, CamSessions& sessions)
      : m_ctx(ctx), m_sessions(sessions), m_mmi(ctx, sessions), m_ca(ctx) {}
  void Reset();
  void OnConnection();
  void OnOpened(uint16_t ssnb, uint32_t resource);
  void OnClosed(uint16_t ssnb, uint32_t resource);
  void OnApdu(uint16_t ssnb, const uint8_t* apdu, size_t length);
  CamMmi& Mmi() { return m_mmi; }

 private:
  uint32_t Resource(uint32_t id) const;
  void OnProfile(const uint8_t* body, size_t length);

  CamContext& m_ctx;
  CamSessions& m_sessions;
  CamMmi m_mmi;
  CamCaPmt m_ca;
  bool m_profiled = false;
};

}  // namespace platform::vcam
