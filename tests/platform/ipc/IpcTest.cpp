/*
 * Checks what processes and threads share by name: memory blocks, mutexes and the program path
 * behind a process number. Blocks and mutexes are opened by name, and several handles on one name
 * must act as one object. Child processes play the other user; they report with Tell and wait in
 * Hear, so that each step happens in a known order and a kill strikes while the child still holds
 * the block or mutex. The tests look into /dev/shm and the runtime folder as well, to see which
 * files exist and with what permissions.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/ProcessIdentity.h"
#include "platform/ipc/SharedBlock.h"
#include "platform/threads/Wait.h"
#include "tests/common/ChildProcess.h"

namespace {

using platform::NamedMutex;
using platform::SharedBlock;
using testing_support::ChildProcess;

// The name goes in as it is, without the escaping that SharedBlock applies, so this fits only
// names that need none, such as "blk".
std::string ShmPath(const std::string& name) {
  return "/dev/shm/lumivox-" + platform::RootHash() + "-" + name;
}

bool AllZero(const SharedBlock& b) {
  const auto* p = static_cast<const unsigned char*>(b.Data());
  for (size_t i = 0; i < b.Size(); ++i)
    if (p[i]) return false;
  return true;
}

TEST(SharedBlock, NewBlockIsZeroFilledPrivateAndSharedByName) {
  auto a = SharedBlock::Open("blk", 4096);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->Created());
  EXPECT_EQ(a->Size(), 4096u);
  EXPECT_TRUE(AllZero(*a));
  struct stat st;
  ASSERT_EQ(stat(ShmPath("blk").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto b = SharedBlock::Open("blk", 4096);
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->Created());
  // The text is written through one handle and read through the other, which only works if both
  // map the same memory.
  std::strcpy(static_cast<char*>(a->Data()) + 100, "seen by both");
  EXPECT_STREQ(static_cast<char*>(b->Data()) + 100, "seen by both");

  auto other = SharedBlock::Open("blk2", 4096);
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->Created());
  EXPECT_TRUE(AllZero(*other));
}

TEST(SharedBlock, LastUserLeavingDiscardsTheBlock) {
  auto a = SharedBlock::Open("life", 64);
  auto b = SharedBlock::Open("life", 64);
  ASSERT_TRUE(a && b);
  static_cast<char*>(a->Data())[0] = 'x';
  // The creator leaves first on purpose: the block must live as long as its last user, not its
  // first.
  a.reset();
  // b still uses it: a third user joins the same contents.
  auto c = SharedBlock::Open("life", 64);
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->Created());
  EXPECT_EQ(static_cast<char*>(c->Data())[0], 'x');
  b.reset();
  c.reset();
  // With the last user gone the name itself has to vanish from /dev/shm, so the next open creates
  // a new block without the 'x'.
  EXPECT_NE(access(ShmPath("life").c_str(), F_OK), 0);
  auto d = SharedBlock::Open("life", 64);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->Created());
  EXPECT_TRUE(AllZero(*d));
}

TEST(SharedBlock, BlockOfKilledUsersIsDiscardedByTheNextOpener) {
  ChildProcess child([](ChildProcess& self) {
    auto b = SharedBlock::Open("killed", 128);
    if (!b) return 1;
    std::memset(b->Data(), 0xAB, 128);
    self.Tell("written");
    // Waiting here keeps the child a live user of the block until it is killed; returning would
    // let it leave in the regular way.
    self.Hear();
    return 0;
  });
  ASSERT_EQ(child.ReadLine(), "written");
  {
    // While the child lives its contents are there.
    auto b = SharedBlock::Open("killed", 128);
    // This handle is confined to the inner scope because it must be closed before the kill. Still
    // open, it would be a live user, and the last open would join the old contents instead of
    // creating a new block.
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->Created());
    EXPECT_EQ(static_cast<unsigned char*>(b->Data())[127], 0xAB);
  }
  child.Kill();
  // The killed child never left: its block is still in the system, but without a live user.
  EXPECT_EQ(access(ShmPath("killed").c_str(), F_OK), 0);
  auto b = SharedBlock::Open("killed", 128);
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->Created());
  EXPECT_TRUE(AllZero(*b));
}

TEST(SharedBlock, RefusesBadNamesSizesAndTooSmallBlocks) {
  // The limit applies to the escaped name: 67 slashes become "%2F" each, 67 * 3 = 201 bytes, as
  // much too long as 201 plain letters. A name of 200 letters is accepted in the test of escaping
  // below.
  struct {
    std::string name;
    size_t size;
    int error;
  } cases[] = {
      {"", 16, EINVAL},
      {"x", 0, EINVAL},
      {std::string(201, 'n'), 16, ENAMETOOLONG},
      {std::string(67, '/'), 16, ENAMETOOLONG},  // 201 bytes once escaped
  };
  for (const auto& c : cases) {
    int error = 0;
    EXPECT_FALSE(SharedBlock::Open(c.name, c.size, &error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  auto small = SharedBlock::Open("small", 100);
  ASSERT_TRUE(small);
  int error = 0;
  // Opening an existing block may ask for less than its size but not for more: 101 of 100 bytes
  // fails with EOVERFLOW, while 50 succeeds and the handle reports the 50 it asked for.
  EXPECT_FALSE(SharedBlock::Open("small", 101, &error));
  EXPECT_EQ(error, EOVERFLOW);
  auto part = SharedBlock::Open("small", 50);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->Size(), 50u);
}

TEST(SharedBlock, NamesAreEscapedNotMixedUp) {
  auto slash = SharedBlock::Open("a/b", 16);
  // This is what "a/b" looks like once escaped. The two stay apart only if the percent sign is
  // escaped as well; Created() on each handle shows that none joined another's block.
  auto escaped = SharedBlock::Open("a%2Fb", 16);
  auto upper = SharedBlock::Open("A/B", 16);
  ASSERT_TRUE(slash && escaped && upper);
  EXPECT_TRUE(slash->Created());
  EXPECT_TRUE(escaped->Created());
  EXPECT_TRUE(upper->Created());
  EXPECT_TRUE(SharedBlock::Open(std::string(200, 'n'), 16));
}

TEST(NamedMutex, OneNameIsOneRecursiveMutexOfTheHoldingThread) {
  auto a = NamedMutex::Open("m");
  auto b = NamedMutex::Open("m");
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->Lock());
  EXPECT_TRUE(b->Lock(0));  // the same mutex, the same thread
  auto tryFromOtherThread = [&] {
    // The results start as true, the wrong answer, so the check passes only if the thread really
    // got false from all three calls. The failed Unlock shows that a thread cannot release what
    // another one holds.
    bool gotA = true, gotB = true, unlocked = true;
    std::thread other([&] {
      gotA = a->Lock(0);
      gotB = b->Lock(20);
      unlocked = a->Unlock();
    });
    other.join();
    return !gotA && !gotB && !unlocked;
  };
  EXPECT_TRUE(tryFromOtherThread());
  // The lock was taken twice, once through each handle. This brings the depth from 2 to 1, the
  // Unlock through b brings it to 0, and one more has nothing to release.
  EXPECT_TRUE(a->Unlock());
  EXPECT_TRUE(tryFromOtherThread());  // one level still held
  EXPECT_TRUE(b->Unlock());
  EXPECT_FALSE(a->Unlock());
  // A fresh thread proves the release, since the holding thread could lock again even if a level
  // were left.
  std::thread other([&] {
    EXPECT_TRUE(b->Lock(0));
    EXPECT_TRUE(b->Unlock());
  });
  other.join();
}

TEST(NamedMutex, WaitingThreadGetsItWhenReleased) {
  auto m = NamedMutex::Open("threads");
  ASSERT_TRUE(m);
  ASSERT_TRUE(m->Lock());
  platform::Event locked;
  std::thread other([&] {
    if (m->Lock()) {
      locked.Set();
      m->Unlock();
    }
  });
  // The timeout shows that the other thread is still kept out; the long wait after the release is
  // only an upper bound for a slow machine.
  EXPECT_EQ(locked.Wait(20), platform::WaitResult::Timeout);
  EXPECT_TRUE(m->Unlock());
  EXPECT_EQ(locked.Wait(10000), platform::WaitResult::Signaled);
  other.join();
}

TEST(NamedMutex, ForkedChildIsAnotherHolder) {
  auto m = NamedMutex::Open("forked");
  ASSERT_TRUE(m && m->Lock());
  // The mutex is held when the child starts, so its first try must be refused even though it runs
  // the same program. The parent unlocks before it writes "again", and the child tries a second
  // time only after hearing that.
  ChildProcess child([](ChildProcess& self) {
    auto own = NamedMutex::Open("forked");
    if (!own) return 1;
    self.Tell(own->Lock(0) ? "got it" : "refused");
    self.Hear();
    self.Tell(own->Lock(10000) ? "got it" : "refused");
    return 0;
  });
  EXPECT_EQ(child.ReadLine(), "refused");
  EXPECT_TRUE(m->Unlock());
  child.WriteLine("again");
  EXPECT_EQ(child.ReadLine(), "got it");
  EXPECT_EQ(child.Wait(), 0);
}

TEST(NamedMutex, KilledHolderReleasesIt) {
  ChildProcess child([](ChildProcess& self) {
    auto m = NamedMutex::Open("held");
    if (!m || !m->Lock()) return 1;
    self.Tell("locked");
    self.Hear();
    return 0;
  });
  ASSERT_EQ(child.ReadLine(), "locked");
  auto m = NamedMutex::Open("held");
  ASSERT_TRUE(m);
  // The failed attempt proves that the child holds the mutex; without it the success after the
  // kill would show nothing.
  EXPECT_FALSE(m->Lock(20));
  child.Kill();
  EXPECT_TRUE(m->Lock(10000));
  EXPECT_TRUE(m->Unlock());
}

TEST(NamedMutex, RefusesBadNamesAndKeepsItsFilePrivate) {
  int error = 0;
  EXPECT_FALSE(NamedMutex::Open("", &error));
  EXPECT_EQ(error, EINVAL);
  EXPECT_FALSE(NamedMutex::Open(std::string(300, 'x'), &error));
  EXPECT_EQ(error, ENAMETOOLONG);
  auto m = NamedMutex::Open("MUTEX_{odd name}");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Name(), "MUTEX_{odd name}");
  struct stat st;
  // On disk the space is escaped to "%20" while the braces and the underscore stay, yet Name()
  // returns the name as it was given.
  std::string file = platform::JoinPath(platform::RuntimeDir(), "ipc/MUTEX_{odd%20name}.mutex");
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ProcessIdentity, NamesLiveProcessesOnly) {
  std::string own = platform::OwnProgramPath();
  EXPECT_FALSE(own.empty());
  EXPECT_EQ(platform::ProgramPathOfProcess(getpid()), own);
  // Declared outside the block because the number is used after the child has ended and its object
  // is gone.
  pid_t gone;
  {
    ChildProcess child([](ChildProcess&) { return 0; });
    gone = child.Pid();
    EXPECT_EQ(child.Wait(), 0);
  }
  EXPECT_EQ(platform::ProgramPathOfProcess(gone), "");
  EXPECT_EQ(platform::ProgramPathOfProcess(0), "");
  EXPECT_EQ(platform::ProgramPathOfProcess(-5), "");
}

}  // namespace
