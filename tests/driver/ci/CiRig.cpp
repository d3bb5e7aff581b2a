/*
 * Runs the CI stack against a virtual CAM, with host, module and stack all reading one simulated
 * counter. That counter advances in Step and in the pauses the stack asks for. Open initialises
 * the stack and so comes before the first Step; BringUp does this itself, inserts the module and
 * then steps until its information has arrived.
 */
#include "tests/driver/ci/CiRig.h"

#include "driver/ci/CiTrace.h"
#include "driver/ci/ResMng.h"

CiRig::CiRig(platform::VcamConfig config)
    : cam(std::move(config)), host(cam, [this] { return now; }) {
  glbCiVerbose = true;  // the tests look for the stack's informational lines too
  cam.SetClock([this] { return now; });
  CiEnvironment env;
  env.sleep = [this](DWORD ms) {
    now += ms;
    slept += ms;
  };
  env.utcNow = [this] { return utc; };
  stack = std::make_unique<CCIDriver>(&host, env);
  host.SetStack(stack.get());
}

// Members die in reverse order, the stack before the host, so the host must drop its pointer
// first.
CiRig::~CiRig() { host.SetStack(nullptr); }

void CiRig::Open() {
  stack->CI_InitLib();
  host.ApplyHostConfig();
}

void CiRig::Step() {
  stack->CI_MainLoop(now);
  now += 10;
}

bool CiRig::RunUntil(const std::function<bool()>& cond, DWORD limitMs) {
  DWORD end = now + limitMs;
  while (!cond()) {
    // The signed difference keeps the deadline right when the counter wraps.
    if (static_cast<int32_t>(now - end) >= 0) return false;
    Step();
  }
  return true;
}

void CiRig::Run(DWORD ms) {
  DWORD end = now + ms;
  while (static_cast<int32_t>(now - end) < 0) Step();
}

bool CiRig::BringUp() {
  Open();
  cam.Insert();
  return RunUntil([this] {
    return stack->ResMng().ModuleState() == CResMng::MODULE_INFO &&
           !stack->ResMng().CaSystemIds().empty() && cam.Sessions().size() >= 4;
  });
}

const RecordedMessage* CiRig::LastMessage(BYTE code) const {
  for (auto it = host.messages.rbegin(); it != host.messages.rend(); ++it)
    if (!it->data.empty() && it->data[0] == code) return &*it;
  return nullptr;
}

int CiRig::CountMessages(BYTE code) const {
  int n = 0;
  for (const auto& m : host.messages)
    if (!m.data.empty() && m.data[0] == code) ++n;
  return n;
}
