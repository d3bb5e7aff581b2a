// The uinput form of the pointer emulation: the input events it writes for moves (absolute over
// the desktop, clamped to it) and button presses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <vector>

#include "platform/input/PointerEmulation.h"

namespace {

struct Event {
  uint16_t type, code;
  int32_t value;
  bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Event& e) {
  return out << "{" << e.type << "," << e.code << "," << e.value << "}";
}

std::vector<Event> Drain(int fd) {
  std::vector<Event> events;
  input_event ev;
  while (read(fd, &ev, sizeof ev) == ssize_t(sizeof ev)) events.push_back({ev.type, ev.code, ev.value});
  return events;
}

TEST(PointerEmulationUinput, MovesAreAbsoluteOverTheDesktopAndButtonsArePressed) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  // A desktop of two screens, the left one at a negative position.
  auto pointer = platform::PointerEmulation::AdoptUinput(fds[1], QRect(-1280, 0, 3200, 1200));
  EXPECT_STREQ(pointer->Kind(), "uinput");
  // Without a window system telling it, the pointer starts at the desktop's centre.
  EXPECT_EQ(pointer->Position(), QRect(-1280, 0, 3200, 1200).center());
  pointer->MoveTo(QPoint(100, 50));
  EXPECT_EQ(pointer->Position(), QPoint(100, 50));
  pointer->MoveTo(QPoint(-5000, 5000));
  EXPECT_EQ(pointer->Position(), QPoint(-1280, 1199));
  pointer->SetButton(platform::PointerButton::Left, true);
  pointer->SetButton(platform::PointerButton::Left, false);
  pointer->SetButton(platform::PointerButton::Right, true);
  pointer->SetButton(platform::PointerButton::Middle, false);
  EXPECT_EQ(Drain(fds[0]), (std::vector<Event>{{EV_ABS, ABS_X, 1380},
                                               {EV_ABS, ABS_Y, 50},
                                               {EV_SYN, SYN_REPORT, 0},
                                               {EV_ABS, ABS_X, 0},
                                               {EV_ABS, ABS_Y, 1199},
                                               {EV_SYN, SYN_REPORT, 0},
                                               {EV_KEY, BTN_LEFT, 1},
                                               {EV_SYN, SYN_REPORT, 0},
                                               {EV_KEY, BTN_LEFT, 0},
                                               {EV_SYN, SYN_REPORT, 0},
                                               {EV_KEY, BTN_RIGHT, 1},
                                               {EV_SYN, SYN_REPORT, 0},
                                               {EV_KEY, BTN_MIDDLE, 0},
                                               {EV_SYN, SYN_REPORT, 0}}));
  pointer.reset();  // closes its end
  close(fds[0]);
}

}  // namespace
