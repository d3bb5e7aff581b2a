// The CIS check over the virtual CAM's CIS and damaged copies of it.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "driver/ci/CisCheck.h"
#include "driver/ci/CiTrace.h"
#include "platform/vcam/VirtualCam.h"
#include "tests/common/TraceCapture.h"

namespace {

using Bytes = std::vector<BYTE>;
using testing_support::TraceCapture;

// Position of the first tuple with the tag in the default CIS.
size_t TupleAt(const Bytes& cis, BYTE tag) {
  // The cases below spoil bytes at fixed distances from this position: +0 is the tag itself, +2
  // the first byte after the length byte.
  int t = CCisCheck(cis.data(), cis.size()).FindTuple(0, cis.size(), tag);
  EXPECT_GE(t, 0);
  return static_cast<size_t>(t);
}

TEST(CiCisCheck, DvbCisGivesTheCorAndItsValue) {
  Bytes cis = platform::VirtualCam::DefaultCis();
  cis.resize(512, 0xFF);  // what the physical layer reads: 512 bytes, padding after the end
  CisResult r;
  ASSERT_TRUE(CCisCheck(cis.data(), cis.size()).Check(r));
  EXPECT_EQ(r.corAddress, 0x200);
  EXPECT_EQ(r.corValue, 0x0F);
  EXPECT_EQ(r.lastIndex, 0x0F);
}

// The damage falls into three groups. Some makes the check fail, some lets it pass but leaves
// corValue at 0 because the configuration entry is not accepted, and some costs no more than a
// trace line and keeps 0x0F.
TEST(CiCisCheck, DamagedTuples) {
  glbCiVerbose = true;  // some findings are informational lines
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
    bool passes;
    // A fragment that must appear in the trace, also for the cases that pass.
    const char* trace;
    // The expected corValue, compared only when the case passes.
    BYTE cor;
  } cases[] = {
      {"no DEVICE_OA", [](Bytes& c) { c[TupleAt(c, 0x1D)] = 0x10; }, false, "CISTPL_DEVICE_0A", 0},
      {"VERS_1 4.1", [](Bytes& c) { c[TupleAt(c, 0x15) + 2] = 4; }, false, "CISTPL_VERS_1", 0},
      {"no MANFID", [](Bytes& c) { c[TupleAt(c, 0x20)] = 0x10; }, false, "CISTPL_MANFID", 0},
      {"three address bytes", [](Bytes& c) { c[TupleAt(c, 0x1A) + 2] = 0x02; }, false, "NBRBYTES", 0},
      {"COR beyond 0xFFE", [](Bytes& c) { c[TupleAt(c, 0x1A) + 5] = 0x10; }, false, "MAXADDR", 0},
      {"no COR", [](Bytes& c) { c[TupleAt(c, 0x1A) + 6] = 0x00; }, false, "TPCC_RADR", 0},
      {"first entry without interface", [](Bytes& c) { c[TupleAt(c, 0x1B) + 2] = 0x0F; }, false,
       "Control wrong first CISTPL_CFTABLE_ENTRY", 0},
      {"no DVB_HOST", [](Bytes& c) { c[TupleAt(c, 0x1B) + 20] = 'X'; }, true,
       "wrong STCE_EV subtuple", 0},
      {"wrong interface", [](Bytes& c) { c[TupleAt(c, 0x1B) + 3] = 0x05; }, true,
       "TPCE_IF must be equal", 0},
      {"wrong CCST_CIF", [](Bytes& c) { c[TupleAt(c, 0x1A) + 9] = 0x42; }, true,
       "wrong CCST_CIF subtuple CCST_CIF1", 0x0F},
      {"no NOLINK", [](Bytes& c) { c[TupleAt(c, 0x14)] = 0x10; }, true, "CISTPL_NOLINK", 0x0F},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so damage does not add up.
    Bytes cis = platform::VirtualCam::DefaultCis();
    c.spoil(cis);
    TraceCapture trace;
    CisResult r;
    EXPECT_EQ(CCisCheck(cis.data(), cis.size()).Check(r), c.passes) << c.what;
    EXPECT_TRUE(trace.Contains(c.trace)) << c.what;
    if (c.passes) {
      EXPECT_EQ(r.corValue, c.cor) << c.what;
    }
  }
}

// Most of these inputs have no fixed verdict. What counts is that the check stays within its bytes
// and never accepts a register address beyond the limit.
TEST(CiCisCheck, CutOrScribbledCisNeverReadsOutside) {
  const Bytes full = platform::VirtualCam::DefaultCis();
  TraceCapture trace(0);
  // Starts at n = 0, so the empty CIS is covered; the verdict is ignored.
  for (size_t n = 0; n < full.size(); ++n) {
    Bytes cut(full.begin(), full.begin() + n);  // exactly n bytes: the sanitizer sees any overread
    CisResult r;
    CCisCheck(cut.data(), cut.size()).Check(r);
  }
  // One byte is changed at a time and the rest stays sound, so each tag, length and body byte gets
  // a value that is too small or too large in turn.
  for (size_t i = 0; i < full.size(); ++i) {
    for (BYTE v : {0x00, 0x7F, 0xFF}) {
      Bytes cis = full;
      cis[i] = v;
      CisResult r;
      if (CCisCheck(cis.data(), cis.size()).Check(r)) {
        // 0xFFE is the highest address the check may let through, the same bound as in the MAXADDR
        // case above.
        EXPECT_LE(r.corAddress, 0xFFE);
      }
    }
  }
}

}  // namespace
