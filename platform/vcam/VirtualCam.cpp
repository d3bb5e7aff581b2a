/*
 * Puts the layers of the virtual module together and guards them with one mutex. The public calls
 * lock it and forward: slot accesses go to the link, scripted faults to the layer they concern,
 * and queries to the log or the layer holding the state. The layers do no locking of their own, so
 * they must be reached only through these members. Results are returned by value, which lets the
 * caller keep them after the lock is released.
 */
#include "platform/vcam/VirtualCam.h"

#include "platform/threads/TickClock.h"
#include "platform/vcam/Cam_p.h"

namespace platform {

using vcam::Bytes;

// Owns the layers, which hold references to each other, so an Impl must stay at one address.
// Members are constructed in declaration order: ctx and transport come first because the link and
// the sessions bind to them, and the resources need the sessions.
struct VirtualCam::Impl {
  explicit Impl(VcamConfig config)
      : link(ctx, transport), sessions(ctx, transport), resources(ctx, sessions) {
    // The layers are already constructed at this point, so their constructors cannot rely on the
    // configuration.
    ctx.config = std::move(config);
    // An empty list stands for the default, so a configuration cannot ask for a module with no CIS
    // or no screens.
    if (ctx.config.cis.empty()) ctx.config.cis = DefaultCis();
    if (ctx.config.screens.empty()) ctx.config.screens = DefaultScreens();
    if (ctx.config.bufferSize < 2) ctx.config.bufferSize = 2;
    ctx.clock = [] { return TickCount(); };
    // Transport and link need each other, as do sessions and resources, so one side of each pair
    // is connected by pointer after construction. Without this the transport would drop its
    // answers and pass no SPDUs up.
    transport.Attach(&link, &sessions);
    sessions.Attach(&resources);
  }

  vcam::CamContext ctx;
  vcam::CamTransport transport{ctx};
  vcam::CamInterface link;
  vcam::CamSessions sessions;
  vcam::CamResources resources;
};

namespace {
void Append(Bytes& out, std::initializer_list<uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}
void AppendText(Bytes& out, const char* text, bool nul) {
  for (const char* p = text; *p; ++p) out.push_back(static_cast<uint8_t>(*p));
  if (nul) out.push_back(0);
}
}  // namespace

// Each tuple is a code, a length and that many bytes, and a reader steps from one to the next by
// the length. A wrong length would therefore misplace everything after it.
std::vector<uint8_t> VirtualCam::DefaultCis() {
  Bytes cis;
  Append(cis, {0x1D, 0x04, 0x00, 0xDB, 0x08, 0xFF});  // CISTPL_DEVICE_OA
  Append(cis, {0x1C, 0x03, 0x00, 0x08, 0xFF});        // CISTPL_DEVICE_OC
  // Built apart so that its length follows the texts: 2 version bytes, 8 and 12 bytes of
  // terminated text and the end mark give 23.
  Bytes vers{0x05, 0x00};                             // CISTPL_VERS_1 5.0
  AppendText(vers, "Lumivox", true);
  AppendText(vers, "Virtual CAM", true);
  vers.push_back(0xFF);
  cis.push_back(0x15);
  cis.push_back(static_cast<uint8_t>(vers.size()));
  cis.insert(cis.end(), vers.begin(), vers.end());
  Append(cis, {0x20, 0x04, 0xFF, 0xFF, 0x01, 0x00});  // CISTPL_MANFID
  // CISTPL_CONFIG: two address bytes, last index 0x0F, COR at 0x200, COR present, then the
  // CCST_CIF sub-tuple with the DVB interface id and version text
  Append(cis, {0x1A, 0x15, 0x01, kConfigIndex, kCorAddress & 0xFF, kCorAddress >> 8, 0x01,
               0xC0, 0x0E, 0x41, 0x02});
  // Twelve characters without a terminator. With the two bytes before them they fill the
  // sub-tuple's 0x0E, and with its two header bytes and the five leading bytes the tuple's 0x15. A
  // text of another length needs both numbers changed.
  AppendText(cis, "DVB_CI_V1.00", false);
  // CISTPL_CFTABLE_ENTRY: interface and default bits with index 0x0F, TPCE_IF 0x04, one power
  // description, I/O and IRQ bytes, then STCE_EV "DVB_HOST" and STCE_PD "DVB_CI_MODULE"
  Append(cis, {0x1B, 0x26, 0xC0 | kConfigIndex, 0x04, 0x19, 0x37, 0x55, 0x4D, 0x5D, 0x1D, 0x56,
               0x22, 0x20, 0xC0, 0x09});
  // Eight characters and the terminator make the sub-tuple length 0x09.
  AppendText(cis, "DVB_HOST", true);
  Append(cis, {0xC1, 0x0E});
  // Fourteen bytes with the terminator, matching 0x0E. The whole entry is 11 + 2 + 9 + 2 + 14 = 38
  // bytes, the 0x26 given at its start.
  AppendText(cis, "DVB_CI_MODULE", true);
  Append(cis, {0x14, 0x00});  // CISTPL_NOLINK
  cis.push_back(0xFF);        // CISTPL_END
  return cis;
}

// The links between screens are indexes into this vector, so inserting or reordering screens means
// renumbering next, nextOk, nextWrong and parent.
std::vector<VcamScreen> VirtualCam::DefaultScreens() {
  std::vector<VcamScreen> s(5);
  s[0].title = "Lumivox CAM";
  s[0].subtitle = "Main menu";
  s[0].bottom = "Select an item";
  s[0].items = {"Smart card", "Parental control", "Language"};
  // Runs parallel to items: choice 2, "Parental control", takes next[1] and leads to screen 2, the
  // PIN enquiry.
  s[0].next = {1, 2, 4};
  s[1].kind = VcamScreen::LIST;
  s[1].title = "Smart card";
  s[1].subtitle = "Entitlements";
  s[1].bottom = "OK to go back";
  s[1].items = {"Package A until 2030", "Package B until 2031"};
  s[1].next = {0, 0};
  s[1].parent = 0;
  s[2].kind = VcamScreen::ENQUIRY;
  s[2].prompt = "Enter PIN";
  s[2].blind = true;
  // Has to agree with the length of the expected answer.
  s[2].answerLength = 4;
  s[2].expected = "1234";
  s[2].nextOk = 3;
  // Points back at the enquiry itself, so a wrong PIN asks again.
  s[2].nextWrong = 2;
  s[3].title = "Parental control";
  s[3].subtitle = "PIN accepted";
  s[3].bottom = "";
  s[3].items = {"Maturity rating 16", "Back"};
  // The first item closes the MMI and the second returns to the main menu.
  s[3].next = {-1, 0};
  s[3].parent = 0;
  s[4].title = "Language";
  s[4].subtitle = "";
  s[4].bottom = "";
  s[4].items = {"English", "Deutsch"};
  s[4].next = {0, 0};
  s[4].parent = 0;
  return s;
}

VirtualCam::VirtualCam(VcamConfig config) : m_impl(std::make_unique<Impl>(std::move(config))) {}

// Defined here because the header only declares Impl, and unique_ptr needs the complete type to
// delete it.
VirtualCam::~VirtualCam() = default;

// An empty function brings back the platform tick count. The clock is called with the mutex held,
// so it must not call into this object.
void VirtualCam::SetClock(std::function<uint32_t()> clock) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_impl->ctx.clock = clock ? std::move(clock) : [] { return TickCount(); };
}

void VirtualCam::Insert() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_impl->link.Insert();
}

void VirtualCam::Remove() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_impl->link.Remove();
}

bool VirtualCam::IsInserted() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_impl->link.Inserted();
}

void VirtualCam::SetReset(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_impl->link.SetReset(on);
}

uint8_t VirtualCam::ReadAttribute(uint16_t address) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_impl->link.ReadAttribute(address);
}

void VirtualCam::WriteAttribute(uint16_t address, uint8_t value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_impl->link.WriteAttribute(address, value);
}

uint8_t VirtualCam::ReadRegister(int reg) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_impl->link.ReadRegister(reg);
}

void VirtualCam::WriteRegister(int reg, uint8_t value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_impl->link.WriteRegister(reg, value);
}

void VirtualCam::SetAnswerDelay(uint32_t ms) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_impl->ctx.answerDelay = ms;
}

// Well-formed TPDUs are dropped unanswered while this is on; malformed ones are still logged,
// because that check comes first. SPDUs already queued stay queued.
void VirtualCam::SetSilent(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_impl->transport.SetSilent(on);
}

void VirtualCam::SetNeverFree(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_impl->link.SetNeverFree(on);
}

// Stored as a deadline on the module's clock, so a later call replaces the earlier one and a
// changed clock shifts the end.
void VirtualCam::SetBusy(uint32_t ms) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_impl->link.SetBusy(ms);
}

void VirtualCam::SetSizeOverride(std::optional<uint16_t> size) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_impl->link.SetSizeOverride(size);
}

void VirtualCam::InjectLpdu(std::vector<uint8_t> lpdu) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_impl->link.InjectLpdu(std::move(lpdu));
}

// Holds one answer: a second call before the host's next TPDU replaces the first. While the module
// is silent it stays waiting.
void VirtualCam::InjectTpdu(std::vector<uint8_t> tpdu) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_impl->transport.InjectTpdu(std::move(tpdu));
}

// Connection 0 selects the lowest-numbered open one. With none open, the SPDU is lost and an error
// event is logged.
void VirtualCam::InjectSpdu(std::vector<uint8_t> spdu) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_impl->transport.QueueSpdu(0, std::move(spdu));
}

// False when no session of the class is open. True means queued behind earlier SPDUs, not yet
// fetched by the host.
bool VirtualCam::InjectApdu(uint16_t resourceClass, std::vector<uint8_t> apdu) {
  std::lock_guard<std::mutex> lock(m_mutex);
  uint16_t ssnb = m_impl->sessions.Find(resourceClass);
  return ssnb && m_impl->sessions.SendApdu(ssnb, apdu);
}

// Returns before the host has answered; the outcome appears in OpenResults once its response
// arrives.
void VirtualCam::OpenSession(uint32_t resource) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_impl->sessions.Open(resource);
}

// Only queues the request, so the session stays in Sessions until the host's close response or the
// loss of its connection.
bool VirtualCam::CloseSession(uint16_t ssnb) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_impl->sessions.Close(ssnb);
}

void VirtualCam::RequestTransportConnection() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_impl->transport.RequestConnection();
}

// Queues nothing by itself: the request leaves with the next status byte for this tcid, and the
// connection stays until the host replies.
void VirtualCam::DeleteTransportConnection(uint8_t tcid) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_impl->transport.DeleteConnection(tcid);
}

void VirtualCam::ShowScreen(int index) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_impl->resources.Mmi().Show(index);
}

bool VirtualCam::IsConfigured() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_impl->link.Configured();
}

uint8_t VirtualCam::Cor() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_impl->link.Cor();
}

uint16_t VirtualCam::NegotiatedBufferSize() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_impl->link.Negotiated();
}

size_t VirtualCam::PendingOutput() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_impl->link.PendingOutput();
}

std::vector<std::string> VirtualCam::Events() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_impl->ctx.log.events;
}

// Holds each well-formed response, including those with a non-zero status or a session number the
// module refused.
std::vector<VcamOpenResult> VirtualCam::OpenResults() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_impl->ctx.log.openResults;
}

std::vector<uint32_t> VirtualCam::HostResources() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_impl->ctx.log.hostResources;
}

// All returns a reference to the live map; the copy is made while the lock is still held.
std::map<uint16_t, uint32_t> VirtualCam::Sessions() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_impl->sessions.All();
}

std::vector<std::vector<uint8_t>> VirtualCam::DateTimes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_impl->ctx.log.dateTimes;
}

std::vector<std::string> VirtualCam::Answers() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_impl->ctx.log.answers;
}

std::vector<int> VirtualCam::MenuChoices() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_impl->ctx.log.menuChoices;
}

std::vector<VcamCaPmt> VirtualCam::CaPmts() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_impl->ctx.log.caPmts;
}

std::map<uint16_t, std::set<uint16_t>> VirtualCam::Descrambled() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_impl->ctx.log.descrambled;
}

int VirtualCam::CurrentScreen() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_impl->resources.Mmi().Current();
}

}  // namespace platform
