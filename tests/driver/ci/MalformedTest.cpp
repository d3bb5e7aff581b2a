// Malformed units from the module at each layer: each is refused with a trace line, nothing is
// read or written outside its bytes, and the module stays usable.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/ci/Mmi.h"
#include "driver/ci/ResMng.h"
#include "driver/ci/Trans.h"
#include "tests/common/TraceCapture.h"
#include "tests/driver/ci/CiRig.h"

namespace {

using Bytes = std::vector<BYTE>;
using testing_support::TraceCapture;

// Picks the injection call in Inject. TRANSPORT also takes its own recovery path in the first
// test, because there the connection has to be rebuilt.
enum Layer { LINK, TRANSPORT, SESSION, APDU_AI, APDU_MMI };

// One refused unit: what labels a failure, trace is a substring that must show up in the captured
// trace.
struct Case {
  const char* what;
  Layer layer;
  Bytes unit;
  const char* trace;
};

// A failed ASSERT_TRUE here leaves only this helper, so the test is marked as failed but the
// caller runs on.
void Inject(CiRig& rig, const Case& c) {
  switch (c.layer) {
    case LINK: rig.cam.InjectLpdu(c.unit); break;
    case TRANSPORT: rig.cam.InjectTpdu(c.unit); break;
    case SESSION: rig.cam.InjectSpdu(c.unit); break;
    case APDU_AI: ASSERT_TRUE(rig.cam.InjectApdu(RES_CLASS_AI, c.unit)); break;
    case APDU_MMI: ASSERT_TRUE(rig.cam.InjectApdu(RES_CLASS_MMI, c.unit)); break;
  }
}

// Appends without vector::insert, which GCC 12 misreads under -O2 (-Warray-bounds).
void Append(Bytes& out, const Bytes& more) {
  // The old size is taken before the resize, and begin() after it, since growing may move the
  // storage. out and more must be different vectors: appending one to itself would copy twice the
  // old size and run past the end.
  size_t n = out.size();
  out.resize(n + more.size());
  std::copy(more.begin(), more.end(), out.begin() + n);
}

// The length is a single byte, so keep t below 128 characters. "title" gives 9F 88 03 05 and the
// five letters.
Bytes TextLast(const std::string& t) {
  Bytes b{0x9F, 0x88, 0x03, static_cast<BYTE>(t.size())};
  Append(b, Bytes(t.begin(), t.end()));
  return b;
}

// Wraps the objects unchecked, so that a case can pass broken ones. The 0x81 form has one length
// byte, which limits the body to 255. Three one-letter texts give 1 + 3 * 5 = 16 bytes, hence 9F
// 88 09 81 10.
Bytes Menu(std::initializer_list<Bytes> objects) {
  Bytes body{0x01};
  for (const Bytes& o : objects) Append(body, o);
  Bytes apdu{0x9F, 0x88, 0x09, 0x81, static_cast<BYTE>(body.size())};
  Append(apdu, body);
  return apdu;
}

TEST(CiMalformed, EachLayerRefusesAndCarriesOn) {
  // The numbers in the traces come from the units: session bytes 00 1F are 31, and the
  // application_info body has 7 bytes, of which 0x30 announces a 48-byte string with one byte
  // left.
  const Case cases[] = {
      {"LPDU of one byte", LINK, {0x01}, "too short"},
      {"LPDU for an unknown tcid", LINK, {0x05, 0x00, 0x80, 0x02, 0x05, 0x00}, "invalid tcid"},
      {"intermediate LPDU of the wrong size", LINK, {0x01, 0x80, 0xA0, 0x05}, "bad size (4)"},
      {"TPDU with three length bytes", TRANSPORT, {0xA0, 0x83, 0x00, 0x00, 0x02, 0x01, 0x00},
       "decoding error"},
      {"TPDU longer than its bytes", TRANSPORT, {0xA0, 0x7F, 0x01, 0x00}, "decoding error"},
      {"TPDU for another tcid", TRANSPORT, {0x80, 0x02, 0x03, 0x00}, "decoding error"},
      {"open request with a wrong length byte", SESSION, {0x91, 0x05, 0x00, 0x01, 0x00, 0x41, 0x00},
       "decoding error -2"},
      {"APDU on no session", SESSION, {0x90, 0x02, 0x00, 0x1F, 0x9F, 0x80, 0x10, 0x00},
       "unknown session 31"},
      {"unknown SPDU", SESSION, {0x99, 0x00}, "decoding error -1"},
      {"APDU with a cut length field", APDU_AI, {0x9F, 0x80, 0x21, 0x82, 0x01}, "malformed APDU"},
      {"APDU longer than its bytes", APDU_AI, {0x9F, 0x80, 0x21, 0x40, 0x01}, "malformed APDU"},
      {"menu string beyond the body", APDU_AI, {0x9F, 0x80, 0x21, 0x07, 0x01, 0x12, 0x34, 0x56, 0x78, 0x30, 0x41},
       "application_info of 7 bytes is malformed"},
      {"unknown APDU", APDU_AI, {0x9F, 0x80, 0x7E, 0x00}, "unknown AOT 9f807e"},
      {"enquiry of one byte", APDU_MMI, {0x9F, 0x88, 0x07, 0x01, 0x01}, "enq of 1 bytes is malformed"},
      {"menu whose title is not a text", APDU_MMI,
       Menu({{0x9F, 0x88, 0x05, 0x01, 'T'}, TextLast("s"), TextLast("b")}), "AOT_MMI_TEXT_LAST not found"},
      {"menu whose last text has no text_last", APDU_MMI,
       Menu({TextLast("t"), TextLast("s"), TextLast("b"), {0x9F, 0x88, 0x04, 0x01, 'x'}}),
       "AOT_MMI_TEXT_LAST not found"},
      {"menu with a cut text", APDU_MMI, Menu({TextLast("title"), {0x9F, 0x88, 0x03, 0x20, 'x'}}),
       "AOT_MMI_TEXT_LAST not found"},
      {"menu with two texts", APDU_MMI, Menu({TextLast("title"), TextLast("sub")}),
       "AOT_MMI_TEXT_LAST not found"},
      {"close_mmi with a wrong command", APDU_MMI, {0x9F, 0x88, 0x00, 0x01, 0x07}, "wrong cmd"},
      {"display_control with mode 9", APDU_MMI, {0x9F, 0x88, 0x01, 0x02, 0x01, 0x09}, "unknown MMI mode 9"},
  };
  // Each case gets a fresh rig, so no damage carries over. A failed ASSERT ends the whole test and
  // skips the remaining cases, while EXPECT lets them run.
  for (const Case& c : cases) {
    CiRig rig;
    ASSERT_TRUE(rig.BringUp()) << c.what;
    rig.stack->CI_EnterMenu(1);  // opens the MMI session
    ASSERT_TRUE(rig.RunUntil([&] { return rig.LastMessage(CI_HOST_MENU) != nullptr; })) << c.what;
    // Baseline for both later checks: the bad unit must not add a menu, and the recovery must.
    int menus = rig.CountMessages(CI_HOST_MENU);
    TraceCapture trace;
    Inject(rig, c);
    if (c.layer == TRANSPORT) rig.Run(400);  // answers the next poll
    EXPECT_TRUE(rig.RunUntil([&] { return trace.Contains(c.trace); }, 3000)) << c.what;
    // Gives a wrongly accepted unit time to reach the host before the counts are compared.
    rig.Run(500);
    EXPECT_EQ(rig.CountMessages(CI_HOST_MENU), menus) << c.what;
    EXPECT_EQ(rig.CountMessages(CI_HOST_ENQUIRY), 0) << c.what;
    // the module is still usable; a connection that saw a bad TPDU times out and is made anew
    if (c.layer == TRANSPORT) {
      auto created = [&] {
        auto e = rig.cam.Events();
        return std::count(e.begin(), e.end(), "create_t_c 1");
      };
      // The first create_t_c belongs to BringUp, so a count of 2 means one new connection. The
      // long limit leaves room for the timeouts that come before it.
      ASSERT_TRUE(rig.RunUntil([&] { return created() == 2 && rig.cam.Sessions().size() >= 4; }, 40000))
          << c.what;
      // The old MMI session went with its connection, so the menu has to be entered again.
      rig.stack->CI_EnterMenu(1);
    } else {
      // The menu is still open here, and its third item leads to another menu, which shows that
      // the session works in both directions.
      rig.stack->CI_MenuAnswer(1, 3);
    }
    EXPECT_TRUE(rig.RunUntil([&] { return rig.CountMessages(CI_HOST_MENU) > menus; })) << c.what;
  }
}

TEST(CiMalformed, OverlongMenuIsRefusedWhole) {
  CiRig rig;
  ASSERT_TRUE(rig.BringUp());
  rig.stack->CI_EnterMenu(1);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.LastMessage(CI_HOST_MENU) != nullptr; }));
  TraceCapture trace;
  // menu_more parts adding up to more than 2048 bytes
  Bytes part{0x9F, 0x88, 0x0A, 0x82, 0x01, 0x00};
  // Six header bytes, where 82 announces two length bytes and 01 00 is 256, followed by 256 bytes
  // of filler.
  part.resize(6 + 256, 0x41);
  for (int i = 0; i < 8; ++i) rig.cam.InjectApdu(RES_CLASS_MMI, part);
  // Eight parts make 8 * 256 = 2048 bytes, and this 16-byte body would bring the total to 2064.
  rig.cam.InjectApdu(RES_CLASS_MMI, Menu({TextLast("a"), TextLast("b"), TextLast("c")}));
  ASSERT_TRUE(rig.RunUntil([&] { return trace.Contains("exceeds 2048 bytes"); }));
  // Leaves time for the last menu, and for any surplus one, so that the exact count of 2 means
  // something: the menu from CI_EnterMenu and this one.
  rig.Run(1000);
  // the parts are gone: the menu_last after them stands alone
  EXPECT_EQ(rig.CountMessages(CI_HOST_MENU), 2);
}

// Of 300 ids, 0x1000 to 0x112B, 45 are dropped; 255 is the largest value one byte can hold.
TEST(CiMalformed, CaInfoWithManyIdsKeepsWhatTheReportHolds) {
  platform::VcamConfig config;
  for (int i = 0; i < 300; ++i) config.caSystemIds.push_back(static_cast<uint16_t>(0x1000 + i));
  CiRig rig(config);
  // The capture has to start before BringUp, because the ids arrive and are cut during it.
  TraceCapture trace;
  ASSERT_TRUE(rig.BringUp());
  EXPECT_EQ(rig.stack->ResMng().CaSystemIds().size(), 255u);
  EXPECT_TRUE(trace.Contains("the first 255 are kept"));
}

}  // namespace
