// The stack frame on its own: queues, timers, the bit reader, the length fields and the TPDU and
// SPDU coders.
#include <gtest/gtest.h>

#include <vector>

#include "driver/ci/CIDriver.h"
#include "driver/ci/CiLength.h"
#include "driver/ci/GetData.h"
#include "driver/ci/ItcHlp.h"
#include "driver/ci/Session.h"
#include "driver/ci/Tpdu.h"
#include "tests/common/TraceCapture.h"

namespace {

using Bytes = std::vector<BYTE>;
using testing_support::TraceCapture;

// The messages carry their index as code, which lets the second half prove both the order and that
// the refused message left no trace in the queue.
TEST(CiQueues, FullQueueRefusesAndDropsTheMessage) {
  CCIDriver stack(nullptr);
  CItcHlp& itc = stack.Itc();
  itc.ITC_Init();
  // The route names sender and receiver; the receiver selects the queue, hence "task 2" in the
  // trace for the link task.
  const BYTE route = CiRoute(CI_TASK_PHYSICAL, CI_TASK_LINK);
  for (int i = 0; i < CItcHlp::kQueueSize; ++i) {
    ITC_Msg msg;
    msg.code = static_cast<BYTE>(i);
    ASSERT_EQ(itc.ITC_MsgSend(route, std::move(msg)), 1);
  }
  TraceCapture trace;
  ITC_Msg extra;
  extra.data.assign(100, 0xAA);
  EXPECT_EQ(itc.ITC_MsgSend(route, std::move(extra)), 0);
  EXPECT_TRUE(trace.Contains("queue of task 2 full"));
  // first in, first out; the 65th is not there
  BYTE gotRoute = 0;
  ITC_Msg got;
  for (int i = 0; i < CItcHlp::kQueueSize; ++i) {
    ASSERT_TRUE(itc.ITC_Receive(CI_TASK_LINK, gotRoute, got));
    EXPECT_EQ(got.code, i);
    EXPECT_EQ(gotRoute, route);
  }
  EXPECT_FALSE(itc.ITC_Receive(CI_TASK_LINK, gotRoute, got));
  // a route without a receiving task is refused too
  EXPECT_EQ(itc.ITC_MsgSend(0x10, ITC_Msg{}), 0);
}

// First the table's capacity, then the firing of a periodic timer. Setting an id that is already
// running must change that timer in place, otherwise the fill loop below would run out of room one
// timer early.
TEST(CiTimers, RearmRefuseAndFire) {
  CCIDriver stack(nullptr);
  CItcHlp& itc = stack.Itc();
  itc.ITC_Init();
  itc.ITC_SetTime(1000);
  EXPECT_EQ(itc.ITC_SetTimer(7, CI_TASK_RESMNG, 100), 7);
  EXPECT_EQ(itc.ITC_SetTimer(7, CI_TASK_RESMNG, 500), 7);  // re-armed, not a second one
  // Timer 7 holds one place and the loop takes the other kTimers - 1, so the table is exactly full
  // afterwards.
  for (WORD id = 100; id < 100 + CItcHlp::kTimers - 1; ++id)
    ASSERT_EQ(itc.ITC_SetTimer(id, CI_TASK_RESMNG, 100), id);
  EXPECT_EQ(itc.ITC_SetTimer(999, CI_TASK_RESMNG, 100), 0);  // the 31st
  // Killing one timer frees its place, and the id refused just before now fits.
  itc.ITC_KillTimer(100);
  EXPECT_EQ(itc.ITC_SetTimer(999, CI_TASK_RESMNG, 100), 999);

  // timer 7 is due at 1500: it fires once past it, re-arms for 2000
  itc.ITC_Init();
  // The time is still 1000 here, so the due time is 1000 + 500 = 1500.
  itc.ITC_SetTimer(7, CI_TASK_RESMNG, 500);
  BYTE route = 0;
  ITC_Msg msg;
  // Exactly at the due time nothing fires yet; the clock has to be past it.
  itc.ITC_SetTime(1500);
  itc.ITC_CheckTimers();
  EXPECT_FALSE(itc.ITC_Receive(CI_TASK_RESMNG, route, msg));
  itc.ITC_SetTime(1510);
  itc.ITC_CheckTimers();
  ASSERT_TRUE(itc.ITC_Receive(CI_TASK_RESMNG, route, msg));
  EXPECT_EQ(route, CI_ROUTE_TIMER | CI_TASK_RESMNG);
  EXPECT_EQ(msg.timerId, 7);
  // Still 10 ms short of the next due time, so the single message at 1510 was the only one.
  itc.ITC_SetTime(1990);
  itc.ITC_CheckTimers();
  EXPECT_FALSE(itc.ITC_Receive(CI_TASK_RESMNG, route, msg));
}

// With interval 0 the timer is due again at once, but a second check at the same time must not
// fire it. Of the times 60, 60, 70, 80, 80 the repeats add nothing, which leaves 3. Without this
// rule a loop that drains the queue and checks again could spin forever.
TEST(CiTimers, IntervalZeroFiresOncePerDistinctTime) {
  CCIDriver stack(nullptr);
  CItcHlp& itc = stack.Itc();
  itc.ITC_Init();
  itc.ITC_SetTime(50);
  itc.ITC_SetTimer(0x70, CI_TASK_SESSION, 0);
  int fired = 0;
  for (DWORD t : {60u, 60u, 70u, 80u, 80u}) {
    itc.ITC_SetTime(t);
    itc.ITC_CheckTimers();
    BYTE route;
    ITC_Msg msg;
    while (itc.ITC_Receive(CI_TASK_SESSION, route, msg)) ++fired;
  }
  EXPECT_EQ(fired, 3);
}

TEST(CiTimers, DueTimesAcrossTheClockWrap) {
  CCIDriver stack(nullptr);
  CItcHlp& itc = stack.Itc();
  itc.ITC_Init();
  itc.ITC_SetTime(0xFFFFFF00u);
  // The sum overflows 32 bits: 0xFFFFFF00 + 0x200 = 0x100.
  itc.ITC_SetTimer(0x51, CI_TASK_TRANSPORT, 0x200);  // due at 0x100 after the wrap
  BYTE route;
  ITC_Msg msg;
  // 0x110 ms before the due time, although the plain number is already larger than 0x100; the
  // comparison has to use the signed difference.
  itc.ITC_SetTime(0xFFFFFFF0u);
  itc.ITC_CheckTimers();
  EXPECT_FALSE(itc.ITC_Receive(CI_TASK_TRANSPORT, route, msg));
  itc.ITC_SetTime(0x50);
  itc.ITC_CheckTimers();
  EXPECT_FALSE(itc.ITC_Receive(CI_TASK_TRANSPORT, route, msg));  // an unsigned compare fires here
  itc.ITC_SetTime(0x110);
  itc.ITC_CheckTimers();
  EXPECT_TRUE(itc.ITC_Receive(CI_TASK_TRANSPORT, route, msg));
}

// The reader behaves differently on a byte boundary and off it, so both are walked through. 12
// bits give 0xABC, 4 more give 0xD and bring the position to 16, and 24 aligned bits then take
// three whole bytes.
TEST(CiGetData, ReadsBitsBigEndian) {
  const BYTE data[] = {0xAB, 0xCD, 0xEF, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  GetData r;
  r.Init(data, sizeof data);
  EXPECT_EQ(r.GetBits(12), 0xABCu);
  EXPECT_EQ(r.GetPos(), 12u);
  EXPECT_EQ(r.GetBits(4), 0xDu);
  EXPECT_EQ(r.GetBits(0), 0u);  // aligned: nothing, no move
  EXPECT_EQ(r.GetBits(24), 0xEF1234u);
  // From bit 8 an unsupported width of 64 still moves the position, to 72, which is exactly the
  // end of the nine bytes and not yet an overrun.
  r.SetPos(8);
  EXPECT_EQ(r.GetBits(64), 0u);  // aligned and not 8..32: skipped
  EXPECT_EQ(r.GetPos(), 72u);
  // Off the boundary, 32 bits touch five bytes: the low half of 0xAB, then CD EF 12 and the high
  // half of 0x34.
  r.SetPos(4);
  EXPECT_EQ(r.GetBits(0), 0u);
  EXPECT_EQ(r.GetPos(), 4u);
  EXPECT_EQ(r.GetBits(32), 0xBCDEF123u);
  EXPECT_FALSE(r.Overrun());
  // Bit 64 starts the last byte, so 8 of the 16 bits are real and the other 8 are filled with
  // zeros.
  r.SetPos(64);
  EXPECT_EQ(r.GetBits(16), 0xBC00u);  // past the end reads zeros ...
  EXPECT_TRUE(r.Overrun());           // ... and says so
}

// Up to 0x7F the length is a single byte; above that the first byte is 0x80 plus the number of
// length bytes that follow. 1025 is 0x0401 and becomes 82 04 01. Each field is also decoded again,
// and the bytes used must match its size.
TEST(CiLength, CodesAndDecodes) {
  struct Case {
    size_t n;
    Bytes field;
  } cases[] = {{0, {0x00}}, {0x7F, {0x7F}}, {0x80, {0x81, 0x80}}, {0xFF, {0x81, 0xFF}},
               {0x100, {0x82, 0x01, 0x00}}, {1025, {0x82, 0x04, 0x01}}};
  for (const Case& c : cases) {
    Bytes out;
    CI_CodeLength(c.n, out);
    EXPECT_EQ(out, c.field) << c.n;
    size_t value = 0, used = 0;
    ASSERT_TRUE(CI_DecodeLength(out.data(), out.size(), value, used));
    EXPECT_EQ(value, c.n);
    EXPECT_EQ(used, out.size());
  }
  size_t value = 0, used = 0;
  const BYTE three[] = {0x83, 0x00, 0x00, 0x10};
  EXPECT_FALSE(CI_DecodeLength(three, sizeof three, value, used));  // at most two length bytes
  const BYTE cut[] = {0x82, 0x01};
  EXPECT_FALSE(CI_DecodeLength(cut, sizeof cut, value, used));
  // 0x80 announces no length bytes at all and is refused, not read as length 0.
  const BYTE none[] = {0x80};
  EXPECT_FALSE(CI_DecodeLength(none, sizeof none, value, used));
}

TEST(CiTpdu, CodesWhatTheHostSends) {
  Bytes spdu(1024, 0x11);
  Bytes out;
  // The length field counts the tcid too: 1024 + 1 = 1025 = 0x0401, which needs three bytes. With
  // the tag that makes 1 + 3 + 1 + 1024 = 1029 bytes, the value returned.
  ASSERT_EQ(CTpdu::TRPT_Code(T_DATA_LAST, 1, spdu.data(), spdu.size(), 0, out), 1029);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), (Bytes{0xA0, 0x82, 0x04, 0x01, 0x01}));
  struct Case {
    BYTE tag;
    // Follows the tcid in New_T_C and T_C_Error and raises their length to 2; the other tags leave
    // it out.
    BYTE extra;
    Bytes expected;
  } cases[] = {{T_CREATE_T_C, 0, {0x82, 0x01, 0x03}}, {T_RCV, 0, {0x81, 0x01, 0x03}},
               {T_NEW_T_C, 4, {0x87, 0x02, 0x03, 0x04}}, {T_T_C_ERROR, 1, {0x88, 0x02, 0x03, 0x01}},
               {T_POLL, 0, {0xA0, 0x01, 0x03}}};
  for (const Case& c : cases) {
    Bytes o;
    CTpdu::TRPT_Code(c.tag, 3, nullptr, 0, c.extra, o);
    EXPECT_EQ(o, c.expected) << int(c.tag);
  }
  Bytes o;
  // The status byte is a unit the module sends, so nothing is coded for it and the result is 0; an
  // unknown tag gives -1.
  EXPECT_EQ(CTpdu::TRPT_Code(T_SB, 3, nullptr, 0, 0, o), 0);
  EXPECT_EQ(CTpdu::TRPT_Code(0x99, 3, nullptr, 0, 0, o), -1);
}

TEST(CiTpdu, DecodesOnlySoundModuleUnits) {
  TpduView v;
  const BYTE sb[] = {0x80, 0x02, 0x01, 0x80};
  // The result is the number of bytes consumed, which lets a caller go on to a status unit behind
  // the data. Bit 0x80 of the status value means the module has data waiting.
  EXPECT_EQ(CTpdu::TRPT_Decode(sb, sizeof sb, 1, v), 4);
  EXPECT_TRUE(v.dataAvailable);
  // A length of 3 written in the longer form 81 03 is accepted. It includes the tcid, so two data
  // bytes remain.
  const BYTE data[] = {0xA0, 0x81, 0x03, 0x01, 0xAA, 0xBB};
  EXPECT_EQ(CTpdu::TRPT_Decode(data, sizeof data, 1, v), 6);
  EXPECT_EQ(v.length, 2u);
  EXPECT_EQ(v.data[1], 0xBB);
  // Each unit breaks one rule and must give -1. A length of 0, for example, has no room for the
  // tcid, and a unit for tcid 2 is refused because the caller asks for 1.
  struct Case {
    const char* what;
    Bytes tpdu;
  } bad[] = {
      {"three length bytes", {0xA0, 0x83, 0x00, 0x00, 0x02, 0x01, 0x00}},
      {"length beyond the bytes", {0xA0, 0x10, 0x01, 0x00}},
      {"length 0", {0xA0, 0x00}},
      {"other tcid", {0x80, 0x02, 0x02, 0x00}},
      {"status byte missing", {0x80, 0x01, 0x01}},
      {"host tag", {0x82, 0x01, 0x01}},
      {"one byte", {0x80}},
  };
  for (const Case& c : bad) EXPECT_EQ(CTpdu::TRPT_Decode(c.tpdu.data(), c.tpdu.size(), 1, v), -1) << c.what;
}

// For the session number tag the length byte covers just the number, and the rest of the unit is
// the APDU: 8 bytes in all minus 4 leave apduLength 4. The open request must end with its four
// resource bytes, so a trailing byte is an error.
TEST(CiSpdu, DecodeChecksLengthBytesAndTotals) {
  SpduView v;
  const BYTE open[] = {0x91, 0x04, 0x00, 0x40, 0x00, 0x41};
  EXPECT_EQ(CSession::SESS_Decode(open, sizeof open, v), 6);
  EXPECT_EQ(v.resource, 0x00400041u);
  const BYTE number[] = {0x90, 0x02, 0x00, 0x05, 0x9F, 0x80, 0x10, 0x00};
  EXPECT_EQ(CSession::SESS_Decode(number, sizeof number, v), 8);
  EXPECT_EQ(v.ssnb, 5);
  EXPECT_EQ(v.apduLength, 4u);
  struct Case {
    Bytes spdu;
    // -2 is a known tag with the wrong shape, -1 a tag the decoder does not take.
    int result;
  } cases[] = {{{0x91, 0x05, 0x00, 0x40, 0x00, 0x41, 0x00}, -2},  // wrong length byte
               {{0x91, 0x04, 0x00, 0x40, 0x00, 0x41, 0x00}, -2},  // trailing byte
               {{0x91, 0x04, 0x00, 0x40}, -2},                    // cut
               {{0x90, 0x02, 0x00}, -2},
               {{0x96, 0x03, 0x00, 0x00}, -2},
               {{0x97, 0x00}, -1},
               {{0x95}, -2}};
  for (const Case& c : cases) EXPECT_EQ(CSession::SESS_Decode(c.spdu.data(), c.spdu.size(), v), c.result);
  Bytes out;
  // The body is the status, the resource and then the session number: 1 + 4 + 2 = 7, the length
  // byte.
  CSession::SESS_Code(SPDU_OPEN_RESPONSE, 3, 0xF3, 0x00400041, nullptr, 0, out);
  EXPECT_EQ(out, (Bytes{0x92, 0x07, 0xF3, 0x00, 0x40, 0x00, 0x41, 0x00, 0x03}));
}

}  // namespace
