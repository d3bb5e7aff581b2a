// lumivox-irsend: presses remote-control keys on a virtual receiver whose infrared receiver is
// open in a running program under the same platform root ($LUMIVOX_ROOT).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/InfraredSocket.h"

namespace {

const char kUsage[] =
    "Usage: lumivox-irsend [-r REPEATS] [-i MS] [-p MS] RECEIVER KEY...\n"
    "       lumivox-irsend -c [-r REPEATS] [-i MS] [-p MS] RECEIVER CODE...\n"
    "       lumivox-irsend -l\n"
    "Presses each KEY on the virtual receiver RECEIVER (its name in receivers.ini, or usbir0\n"
    "for the virtual USB infrared receiver).\n"
    "A KEY is an RC-5 code, decimal or 0x-hexadecimal: 0x3000 | address << 6 | command, or\n"
    "address << 6 | command alone; the toggle bit is set for you.\n"
    "  -r REPEATS  frames of the held key after each press (default 0)\n"
    "  -i MS       time between the frames of a held key (default 114, as a remote sends)\n"
    "  -p MS       pause between two keys (default 300)\n"
    "  -c          send each CODE as the driver delivers it, unchanged: the 32-bit word of\n"
    "              a USB receiver (RECEIVER usbir0); with -r a held key repeats the word\n"
    "  -l          list the receivers that listen for keys\n";

// The defaults are also quoted in kUsage; change both together.
struct Options {
  unsigned repeats = 0;
  unsigned frameMs = 114;
  unsigned pauseMs = 300;
  bool raw = false;
  bool list = false;
  std::string receiver;
  std::vector<std::string> keys;
};

// Accepts a whole decimal number up to max. Empty text and trailing characters are refused; a
// number too large for strtoul, or -1, comes back as a huge value and fails the range test. *value
// is untouched on failure.
bool ParseCount(const char* text, unsigned max, unsigned* value) {
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, 10);
  if (!*text || *end || v > max) return false;
  *value = static_cast<unsigned>(v);
  return true;
}

// False makes main print the usage, which is also how -h works, through the default case. With -l
// no further arguments are allowed; otherwise a receiver and at least one key must follow the
// options.
bool ParseArguments(int argc, char** argv, Options* o) {
  int c;
  while ((c = getopt(argc, argv, "r:i:p:clh")) != -1) {
    switch (c) {
      case 'r': if (!ParseCount(optarg, 1000, &o->repeats)) return false; break;
      case 'i': if (!ParseCount(optarg, 10000, &o->frameMs)) return false; break;
      case 'p': if (!ParseCount(optarg, 10000, &o->pauseMs)) return false; break;
      case 'c': o->raw = true; break;
      case 'l': o->list = true; break;
      default: return false;
    }
  }
  if (o->list) return optind == argc;
  if (argc - optind < 2) return false;
  o->receiver = argv[optind++];
  while (optind < argc) o->keys.emplace_back(argv[optind++]);
  return true;
}

// Fails in two ways: the command could not be delivered, and reply then holds the reason, or the
// receiver answered with something other than "ok". Both are printed to stderr.
bool Send(const std::string& receiver, const std::string& command) {
  std::string reply;
  if (!platform::SendInfraredCommand(receiver, command, &reply)) {
    std::fprintf(stderr, "lumivox-irsend: %s\n", reply.c_str());
    return false;
  }
  if (reply == "ok") return true;
  std::fprintf(stderr, "lumivox-irsend: %s: %s\n", command.c_str(), reply.c_str());
  return false;
}

void Pause(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// Exit status: 0 when everything was sent or listed, 1 at the first command that fails, with the
// remaining keys not sent, and 2 for wrong arguments.
int main(int argc, char** argv) {
  Options o;
  if (!ParseArguments(argc, argv, &o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (o.list) {
    for (const auto& name : platform::ListInfraredSockets()) std::printf("%s\n", name.c_str());
    return 0;
  }
  for (size_t k = 0; k < o.keys.size(); ++k) {
    // The pause comes between keys only, so a single key goes out at once. With -r 2 and the
    // default times, the frames of the first key leave at about 0, 114 and 228 ms and the second
    // key at 528 ms.
    if (k) Pause(o.pauseMs);
    if (!Send(o.receiver, (o.raw ? "code " : "press ") + o.keys[k])) return 1;
    for (unsigned r = 0; r < o.repeats; ++r) {
      Pause(o.frameMs);
      // Raw codes have no repeat form, so a held key sends the same "code" command again.
      if (!Send(o.receiver, (o.raw ? "code " : "repeat ") + o.keys[k])) return 1;
    }
  }
  return 0;
}
