// Fuzzes what a module sends to the host. The first byte chooses the form of the input:
// - bit 7 set: the rest is the module's CIS; the stack brings such a module up as far as it gets;
// - else the rest is a list of units {kind, length, bytes} that a working module sends after it
//   is up and showing its menu. kind % 7: 0 LPDU, 1 TPDU (the answer to the host's next
//   TPDU), 2 SPDU, 3 to 6 an APDU on the application information, MMI, conditional access or
//   resource manager session.
// Every unit is also handed to the stack's decoders directly.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/ci/CiLength.h"
#include "driver/ci/CisCheck.h"
#include "driver/ci/ResMng.h"
#include "driver/ci/Session.h"
#include "driver/ci/Tpdu.h"
#include "foundation/Trace.h"
#include "tests/driver/ci/CiRig.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Decoders(const Bytes& unit) {
  TpduView tpdu;
  CTpdu::TRPT_Decode(unit.data(), unit.size(), unit.size() > 2 ? unit[2] : 1, tpdu);
  SpduView spdu;
  CSession::SESS_Decode(unit.data(), unit.size(), spdu);
  CiApdu apdu;
  size_t used = 0;
  CI_ParseApdu(unit.data(), unit.size(), apdu, used);
  CisResult cis;
  CCisCheck(unit.data(), unit.size()).Check(cis);
}

void FuzzCis(const uint8_t* data, size_t size) {
  platform::VcamConfig config;
  config.cis.assign(data, data + (size > 512 ? 512 : size));
  if (config.cis.empty()) config.cis.push_back(0xFF);
  CiRig rig(config);
  rig.Open();
  rig.cam.Insert();
  rig.Run(6000);
}

void Send(CiRig& rig, uint8_t kind, Bytes unit) {
  static const uint16_t kClasses[] = {RES_CLASS_AI, RES_CLASS_MMI, RES_CLASS_CA, RES_CLASS_RM};
  switch (kind % 7) {
    case 0: rig.cam.InjectLpdu(std::move(unit)); break;
    case 1: rig.cam.InjectTpdu(std::move(unit)); break;
    case 2: rig.cam.InjectSpdu(std::move(unit)); break;
    default: rig.cam.InjectApdu(kClasses[kind % 7 - 3], std::move(unit)); break;
  }
  rig.Run(kind % 7 == 1 ? 800 : 400);
}

void FuzzUnits(const uint8_t* data, size_t size) {
  CiRig rig;
  if (!rig.BringUp()) return;
  rig.stack->CI_EnterMenu(1);
  rig.RunUntil([&] { return rig.LastMessage(CI_HOST_MENU) != nullptr; }, 3000);
  size_t p = 0;
  for (int n = 0; n < 16 && p + 2 <= size; ++n) {
    uint8_t kind = data[p];
    size_t length = data[p + 1];
    p += 2;
    if (length > size - p) length = size - p;
    Bytes unit(data + p, data + p + length);
    p += length;
    Decoders(unit);
    Send(rig, kind, std::move(unit));
  }
  // what the user does next must still be safe
  rig.stack->CI_MenuAnswer(1, 1);
  rig.stack->CI_Answer(1, "1234", 4);
  rig.stack->CI_GetSlotInfo(1);
  rig.Run(2000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  glbTraceLevel = TRACE_OFF;
  if (size < 1) return 0;
  if (data[0] & 0x80)
    FuzzCis(data + 1, size - 1);
  else
    FuzzUnits(data + 1, size - 1);
  return 0;
}
