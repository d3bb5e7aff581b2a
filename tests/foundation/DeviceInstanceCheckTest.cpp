/*
 * Exercises CDeviceInstanceCheck, a named table in shared memory in which a process records that
 * it holds a device slot. The tests go through Add, GetInstance and Del, then look at the raw
 * bytes behind GetData to pin down the layout: four category regions of eight 524-byte slots, with
 * a program path, an instance name and the holder's process id in a slot. Other cases play several
 * users of one table, as further objects in this process or as child processes steered by lines of
 * text. The tests share one table name, so finding an empty table at the start depends on earlier
 * users having left.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "foundation/system/DeviceInstanceCheck.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/ProcessIdentity.h"
#include "platform/ipc/SharedBlock.h"
#include "platform/messages/MessageNames.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/TraceCapture.h"

namespace {

using testing_support::ChildProcess;
using testing_support::TraceCapture;

// The names of the shared objects derive from this one: the block is FILE_Zorb-BDA, the mutex
// MUTEX_Zorb-BDA and the message MSG_Zorb-BDA. Tests below open the first two directly, so a
// change here must be made there too.
constexpr const char* kTable = "Zorb-BDA";

// Puts the holder id together from four bytes, lowest first, so that neither the alignment of the
// slot nor the byte order of the machine matters. Bytes 34 12 00 00 (hex) give 0x1234.
DWORD ReadHolder(const BYTE* p) {
  return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

bool IsZero(const BYTE* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

// Yields the id of a process that has already ended: the child returns at once and Wait collects
// it before the id is handed out.
pid_t DeadPid() {
  ChildProcess child([](ChildProcess&) { return 0; });
  child.Wait();
  return child.Pid();
}

// A table whose program path is given, to try paths the test binary does not have.
class FixedPathCheck : public CDeviceInstanceCheck {
 public:
  FixedPathCheck(const char* name, std::string path)
      : CDeviceInstanceCheck(name), m_path(std::move(path)) {}

 protected:
  // Add stores this text as the slot's path, which lets a test choose its exact length. The check
  // whether a holder is alive still goes by the program that the process really runs.
  std::string GetProgramPath() const override { return m_path; }

 private:
  std::string m_path;
};

TEST(DeviceInstanceCheck, CategoryRegions) {
  TraceCapture trace;
  CDeviceInstanceCheck table(kTable);
  // The offset is that of the category's region, not of the slot: category 2 with index 7 gives
  // 4192, the same as index 0 would. A region is 8 * 524 = 4192 bytes. Category 6 follows category
  // 3 directly at 3 * 4192 = 12576, since 4 and 5 have no region. The index only has to lie in 0
  // to 7, else the result is -1.
  struct {
    int category;
    WORD index;
    int offset;
  } cases[] = {{1, 0, 0},     {2, 7, 4192}, {3, 1, 8384}, {6, 7, 12576}, {1, 8, -1},
               {6, 0xFFFF, -1}, {4, 0, -1},  {5, 0, -1},   {0, 0, -1},    {7, 0, -1}};
  for (auto c : cases)
    EXPECT_EQ(table.GetSharedMemoryOffset(c.category, c.index), c.offset)
        << c.category << "/" << c.index;
  EXPECT_TRUE(trace.Contains("CDeviceInstanceCheck::GetSharedMemoryOffset Invalid Device Category!"));
}

TEST(DeviceInstanceCheck, AddFillsTheLastSlotUpToTheLastByteAndDelClearsIt) {
  TraceCapture trace;
  CDeviceInstanceCheck table(kTable);
  ASSERT_TRUE(table.GetData());
  EXPECT_TRUE(table.IsFirstInstance());
  // Four regions of 4192 bytes.
  EXPECT_EQ(table.GetSize(), 16768u);
  ASSERT_TRUE(table.Add(6, 7, "Zorb-BDA-TV"));
  // Category 6, index 7 is the last slot: 12576 + 7 * 524 = 16244. Within a slot the path starts
  // at 0, the name at 260 and the holder id at 520, so the id fills the last four bytes of the
  // table, from 16764 to 16767.
  const BYTE* slot = table.GetData() + 16244;
  std::string own = platform::OwnProgramPath();
  EXPECT_STREQ(reinterpret_cast<const char*>(slot), own.c_str());
  EXPECT_STREQ(reinterpret_cast<const char*>(slot + 260), "Zorb-BDA-TV");
  EXPECT_EQ(ReadHolder(table.GetData() + 16764), static_cast<DWORD>(getpid()));
  EXPECT_TRUE(IsZero(table.GetData(), 16244));  // nothing else written

  // The strings start with junk to show that a failed lookup empties them instead of leaving the
  // old text.
  std::string path = "junk", name = "junk";
  ASSERT_TRUE(table.GetInstance(6, 7, &path, &name));
  EXPECT_EQ(path, own);
  EXPECT_EQ(name, "Zorb-BDA-TV");
  EXPECT_FALSE(table.GetInstance(6, 6, &path, &name));
  EXPECT_EQ(path, "");
  EXPECT_EQ(name, "");

  ASSERT_TRUE(table.Del(6, 7));
  EXPECT_TRUE(trace.Contains("CDeviceInstanceCheck::Del(7) " + std::to_string(getpid()) +
                             " Zorb-BDA-TV " + own));
  path = name = "junk";
  EXPECT_FALSE(table.GetInstance(6, 7, &path, &name));
  EXPECT_EQ(path, "");
  EXPECT_EQ(name, "");
  EXPECT_TRUE(IsZero(table.GetData(), table.GetSize()));
}

TEST(DeviceInstanceCheck, AddRefusesBadSlotsAndNamesWithoutWriting) {
  TraceCapture trace;
  CDeviceInstanceCheck table(kTable);
  ASSERT_TRUE(table.GetData());
  // A name field has 260 bytes including the terminating 0, so 260 characters are one too many and
  // 259 are the most that fit.
  const std::string longName(260, 'n');
  struct {
    int category;
    WORD index;
    const char* name;
  } cases[] = {{4, 0, "TV"}, {5, 0, "TV"}, {0, 0, "TV"}, {1, 8, "TV"},
               {6, 8, "TV"}, {1, 0, nullptr}, {1, 0, longName.c_str()}};
  for (auto c : cases) {
    EXPECT_FALSE(table.Add(c.category, c.index, c.name)) << c.category << "/" << c.index;
    // Del is tried only where the slot itself is invalid. The last two cases name the valid slot
    // 1/0 and fail in Add because of the name.
    if (table.GetSharedMemoryOffset(c.category, c.index) < 0) {
      EXPECT_FALSE(table.Del(c.category, c.index)) << c.category << "/" << c.index;
    }
  }
  EXPECT_TRUE(IsZero(table.GetData(), table.GetSize()));
  const std::string longest(259, 'n');
  EXPECT_TRUE(table.Add(1, 0, longest.c_str()));
  std::string name;
  // Either output pointer may be null when the caller wants only the other text.
  EXPECT_TRUE(table.GetInstance(1, 0, nullptr, &name));
  EXPECT_EQ(name, longest);
}

TEST(DeviceInstanceCheck, ProgramPathIsNeverCut) {
  TraceCapture trace;
  FixedPathCheck tooLong(kTable, "/" + std::string(259, 'p'));  // 260 bytes: no room for the 0
  EXPECT_FALSE(tooLong.Add(1, 1, "Zorb-BDA-TV"));
  EXPECT_TRUE(IsZero(tooLong.GetData(), tooLong.GetSize()));
  EXPECT_TRUE(trace.Contains("does not fit"));
  FixedPathCheck none(kTable, "");
  EXPECT_FALSE(none.Add(1, 1, "Zorb-BDA-TV"));

  // 259 characters plus the terminating 0 fill the path field exactly.
  FixedPathCheck fits(kTable, "/" + std::string(258, 'p'));
  ASSERT_TRUE(fits.Add(1, 1, "Zorb-BDA-TV"));
  // Slot 1 of category 1 starts at 524, and the last of the 259 characters sits at index 258.
  EXPECT_EQ(fits.GetData()[524 + 258], 'p');
  // This process does not run that program: the slot is not taken, and is cleared.
  EXPECT_FALSE(fits.GetInstance(1, 1, nullptr, nullptr));
  EXPECT_TRUE(IsZero(fits.GetData(), fits.GetSize()));
}

TEST(DeviceInstanceCheck, WithoutTableEveryOperationFails) {
  TraceCapture trace;
  CDeviceInstanceCheck unnamed(nullptr);
  EXPECT_TRUE(trace.Contains("CDeviceInstanceCheck: pszName = NULL"));
  EXPECT_EQ(unnamed.GetMessageId(), 0u);
  // A foreign block of the table's name that is too small is not taken as the table.
  auto foreign = platform::SharedBlock::Open("FILE_Zorb-BDA", 100);
  ASSERT_TRUE(foreign);
  // The unnamed table has already traced the same text, so without clearing, the next check would
  // pass on the old line.
  trace.Clear();
  CDeviceInstanceCheck refused(kTable);
  EXPECT_TRUE(trace.Contains("CDeviceInstanceCheck: pszName = NULL"));
  // Both tables are without data, one for want of a name and one because the block was refused,
  // and must behave alike.
  for (CDeviceInstanceCheck* t : {&unnamed, &refused}) {
    std::string path = "junk";
    EXPECT_FALSE(t->GetData());
    EXPECT_FALSE(t->Lock());
    EXPECT_FALSE(t->Add(1, 0, "Zorb-BDA-TV"));
    EXPECT_FALSE(t->Del(1, 0));
    EXPECT_FALSE(t->GetInstance(1, 0, &path, nullptr));
    EXPECT_EQ(path, "");
  }
  EXPECT_TRUE(trace.Contains("CDeviceInstanceCheck::GetInstance: Invalid Pointer!"));
  // The refused block belongs to somebody else, so the failed calls must not have left a byte in
  // it.
  EXPECT_TRUE(IsZero(static_cast<BYTE*>(foreign->Data()), 100));
}

TEST(DeviceInstanceCheck, GetInstanceTracesABadIndex) {
  TraceCapture trace;
  CDeviceInstanceCheck table(kTable);
  EXPECT_FALSE(table.GetInstance(1, 8, nullptr, nullptr));
  EXPECT_TRUE(trace.Contains("CDeviceInstanceCheck::GetInstance: Invalid DeviceIndex!"));
  // Index 0 is fine here; the lookup fails because category 4 has no region.
  EXPECT_FALSE(table.GetInstance(4, 0, nullptr, nullptr));
}

TEST(DeviceInstanceCheck, RegistersItsCloseMessage) {
  CDeviceInstanceCheck table(kTable);
  EXPECT_EQ(table.GetMessageName(), "MSG_Zorb-BDA");
  // The id must be the one that a lookup of the same name gives, or a sender and a receiver would
  // not mean the same message.
  EXPECT_EQ(table.GetMessageId(), platform::LookupMessageName("MSG_Zorb-BDA"));
  EXPECT_GE(table.GetMessageId(), platform::kFirstMessageId);
}

TEST(DeviceInstanceCheck, TwoProcessesShareTheTable) {
  // The child holds back until it hears "open", so the parent's table exists first and the child
  // must report "joined". Its return codes 1 to 5 tell which step failed.
  ChildProcess child([](ChildProcess& self) {
    if (self.Hear() != "open") return 1;
    CDeviceInstanceCheck table(kTable);
    if (!table.GetData()) return 2;
    self.Tell(table.IsFirstInstance() ? "first" : "joined");
    if (!table.Add(1, 3, "Zorb-BDA-TV")) return 3;
    self.Tell("added");
    if (self.Hear() != "del") return 4;
    if (!table.Del(1, 3)) return 5;
    self.Tell("deleted");
    // The child stays alive after Del. The parent then finds the slot free because it was deleted,
    // not because its holder has ended.
    self.Hear();
    return 0;
  });
  CDeviceInstanceCheck table(kTable);
  ASSERT_TRUE(table.IsFirstInstance());
  child.WriteLine("open");
  EXPECT_EQ(child.ReadLine(), "joined");
  ASSERT_EQ(child.ReadLine(), "added");
  std::string path, name;
  ASSERT_TRUE(table.GetInstance(1, 3, &path, &name));
  EXPECT_EQ(path, platform::OwnProgramPath());  // the child runs the same program
  EXPECT_EQ(name, "Zorb-BDA-TV");
  // The holder field of category 1, index 3 lies at 3 * 524 + 520 = 2092 and must carry the
  // child's id, not the reader's.
  EXPECT_EQ(ReadHolder(table.GetData() + 3 * 524 + 520), static_cast<DWORD>(child.Pid()));
  child.WriteLine("del");
  ASSERT_EQ(child.ReadLine(), "deleted");
  EXPECT_FALSE(table.GetInstance(1, 3, &path, &name));
  EXPECT_EQ(path, "");
  child.WriteLine("end");
  EXPECT_EQ(child.Wait(), 0);
}

TEST(DeviceInstanceCheck, KilledHolderFreesItsSlotAndTheMutex) {
  // The child first takes a slot and later the mutex, then waits to be killed, so that neither Del
  // nor an unlock is run for it.
  ChildProcess child([](ChildProcess& self) {
    CDeviceInstanceCheck table(kTable);
    if (!table.Add(2, 5, "Zorb-BDA-TV")) return 1;
    self.Tell("added");
    if (self.Hear() != "lock" || !table.Lock()) return 2;
    self.Tell("locked");
    self.Hear();
    return 0;
  });
  ASSERT_EQ(child.ReadLine(), "added");
  CDeviceInstanceCheck table(kTable);
  EXPECT_FALSE(table.IsFirstInstance());
  EXPECT_TRUE(table.GetInstance(2, 5, nullptr, nullptr));
  child.WriteLine("lock");
  ASSERT_EQ(child.ReadLine(), "locked");
  auto probe = platform::NamedMutex::Open("MUTEX_Zorb-BDA");
  ASSERT_TRUE(probe);
  // A timeout of 0 only tries the lock, and failing proves that the child holds it.
  EXPECT_FALSE(probe->Lock(0));
  child.Kill();
  // The kill must release the mutex, or the remaining users of the table would be shut out. The
  // long timeout leaves the system time to notice the death.
  ASSERT_TRUE(probe->Lock(10000));
  // Given back at once so that the probe does not hold the mutex during the table calls that
  // follow.
  probe->Unlock();

  TraceCapture trace;
  std::string path = "junk";
  EXPECT_FALSE(table.GetInstance(2, 5, &path, nullptr));
  EXPECT_EQ(path, "");
  EXPECT_TRUE(trace.Contains("clears the stale slot of process " + std::to_string(child.Pid())));
  // The lookup that met the dead holder also zeroed its slot, which makes the slot free for the
  // next Add.
  EXPECT_TRUE(IsZero(table.GetData(), table.GetSize()));
  ASSERT_TRUE(table.Add(2, 5, "Zorb-BDA-TV"));
  EXPECT_TRUE(table.GetInstance(2, 5, &path, nullptr));
}

TEST(DeviceInstanceCheck, TableOfAKilledLastUserIsMadeAnew) {
  ChildProcess child([](ChildProcess& self) {
    CDeviceInstanceCheck table(kTable);
    if (!table.IsFirstInstance() || !table.Add(3, 0, "Zorb-BDA-TV")) return 1;
    self.Tell("added");
    self.Hear();
    return 0;
  });
  ASSERT_EQ(child.ReadLine(), "added");
  // The child was the only user and had no chance to clean up. The next table must count as the
  // first and start from zeros, without the child's slot.
  child.Kill();
  CDeviceInstanceCheck table(kTable);
  EXPECT_TRUE(table.IsFirstInstance());
  EXPECT_TRUE(IsZero(table.GetData(), table.GetSize()));
}

TEST(DeviceInstanceCheck, LastUserLeavingDiscardsTheTable) {
  auto a = std::make_unique<CDeviceInstanceCheck>(kTable);
  auto b = std::make_unique<CDeviceInstanceCheck>(kTable);
  ASSERT_TRUE(a->Add(1, 2, "Zorb-BDA-TV"));
  a.reset();
  // b keeps the table: a newcomer sees the slot (this process is alive).
  CDeviceInstanceCheck c(kTable);
  EXPECT_FALSE(c.IsFirstInstance());
  EXPECT_TRUE(c.GetInstance(1, 2, nullptr, nullptr));
  // Now c is the last user. Its Delete ends the table, so d has to make a new one although the
  // object c still exists.
  b.reset();
  EXPECT_TRUE(c.Delete());
  CDeviceInstanceCheck d(kTable);
  EXPECT_TRUE(d.IsFirstInstance());
  EXPECT_FALSE(d.GetInstance(1, 2, nullptr, nullptr));
}

TEST(DeviceInstanceCheck, GarbageSlotsReadAsFreeAndAreCleared) {
  TraceCapture trace;
  const pid_t dead = DeadPid();
  CDeviceInstanceCheck table(kTable);
  ASSERT_TRUE(table.GetData());
  const std::string own = platform::OwnProgramPath();
  struct Case {
    const char* what;
    std::string path, name;
    // Written to the slot lowest byte first. 0x80000001 would be negative as a signed 32-bit
    // process id and so cannot name a process.
    DWORD holder;
    int fill;  // -1: the texts as given; else every byte of the slot
  } cases[] = {
      {"all 0xFF", "", "", 0, 0xFF},
      {"all 'A', no terminator", "", "", 0, 'A'},
      {"no holder", own, "Zorb-BDA-TV", 0, -1},
      {"dead holder", own, "Zorb-BDA-TV", static_cast<DWORD>(dead), -1},
      {"pid beyond range", own, "Zorb-BDA-TV", 0x80000001u, -1},
      {"holder runs another program", "/usr/bin/other", "Zorb-BDA-TV",
       static_cast<DWORD>(getpid()), -1},
      {"no instance name", own, "", static_cast<DWORD>(getpid()), -1},
      {"no program path", "", "Zorb-BDA-TV", static_cast<DWORD>(getpid()), -1},
  };
  for (const Case& c : cases) {
    // Category 3, index 4: 8384 + 4 * 524 = 10480.
    BYTE* slot = table.GetData() + 8384 + 4 * 524;
    if (c.fill >= 0) {
      std::memset(slot, c.fill, 524);
    } else {
      // Zeroing first supplies the terminators, since only the characters of the texts are copied
      // in.
      std::memset(slot, 0, 524);
      std::memcpy(slot, c.path.data(), c.path.size());
      std::memcpy(slot + 260, c.name.data(), c.name.size());
      for (int i = 0; i < 4; ++i) slot[520 + i] = static_cast<BYTE>(c.holder >> (8 * i));
    }
    std::string path = "junk", name = "junk";
    EXPECT_FALSE(table.GetInstance(3, 4, &path, &name)) << c.what;
    EXPECT_EQ(path, "") << c.what;
    EXPECT_EQ(name, "") << c.what;
    // A lookup that rejects a slot also clears it, so each case starts from a free slot.
    EXPECT_TRUE(IsZero(slot, 524)) << c.what;
  }
  // Del over garbage neither crashes nor reads past the slot.
  std::memset(table.GetData() + 4192, 0xEE, 524);
  EXPECT_TRUE(table.Del(2, 0));
  EXPECT_TRUE(IsZero(table.GetData(), table.GetSize()));

  // A slot written by hand that names this live process and its program is a holder.
  BYTE* slot = table.GetData();
  // The table is all zeros at this point, so the copied texts end properly without a terminator of
  // their own.
  std::memcpy(slot, own.data(), own.size());
  std::memcpy(slot + 260, "X", 1);
  for (int i = 0; i < 4; ++i) slot[520 + i] = static_cast<BYTE>(getpid() >> (8 * i));
  EXPECT_TRUE(table.GetInstance(1, 0, nullptr, nullptr));
}

TEST(DeviceInstanceCheck, ReadersNeverSeeAHalfWrittenSlot) {
  // Two objects of the same table, so that writer and reader meet only through the shared block
  // and its mutex.
  CDeviceInstanceCheck writerTable(kTable), readerTable(kTable);
  const std::string shortName = "S";
  const std::string longName(200, 'L');
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      // Even rounds write 200 times L, odd rounds a single S. A read in the middle of a write
      // could show a mix such as S followed by many L. Each seventh round also frees the slot.
      writerTable.Add(1, 0, (i % 2 ? shortName : longName).c_str());
      if (i % 7 == 0) writerTable.Del(1, 0);
    }
    done = true;
  });
  int torn = 0;
  while (!done) {
    std::string name;
    // Finding the slot free is a valid outcome; only a successful read with some other name counts
    // as torn.
    if (readerTable.GetInstance(1, 0, nullptr, &name) && name != shortName && name != longName)
      ++torn;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
