// receivers.ini: the virtual receivers.
//
//   # comment (also ';')
//   [receiver NAME]            one section per receiver; NAME of letters, digits, "-_."
//   product = KEY              a row of the product table (Products.h): family, bus ids and
//                              network type come from it unless given below
//   family = 1..6              device family (required without product)
//   index = N                  order among receivers of the same family (default: file order)
//   network = DVB-S | DVB-S2 | DVB-C | DVB-T | ATSC | DSS
//   bus_ids = W0 W1 W2 W3      the four id words the driver reports (0x.. or decimal)
//   capture_name = TEXT        FriendlyName of the capture device (default: the family's)
//   tuner_name = TEXT          family 1 with a driver below 5.x.x.x: FriendlyName of the
//                              separate tuner device (default by network type)
//   mac = 00:11:22:33:44:55
//   driver_version = A.B.C.D   (default: the family's start-check minimum or above)
//   hw_index = N               hardware index (default: index)
//   usb_speed = N              (default 1, high speed)
//   dvbt_fake = 0 | 1
//   tuner_range = MIN MAX      kHz the tuner accepts (default: any)
//   ci_slot = empty | virtual_cam   the Common Interface slot (families 1 and 3): empty
//                              (default), or holding an inserted virtual CAM
//   analog = yes | no          family 2: the card's analog part (default no), a capture device
//                              "ZorbDornex BDA Analog Capture" with a tuner, a composite and an
//                              S-Video input; it shows colour bars and plays a 1 kHz tone from
//                              the tuner, other patterns and 440 Hz from the line inputs, snow
//                              and silence where there is no signal
//   analog_channels = KHZ ...  picture carriers (kHz) where the analog tuner finds a signal,
//                              within 1000 kHz; the line inputs always have one
//   analog_sound = yes | no    the analog capture has its sound (default yes)
//   transponder = KEY=VALUE ...   one line per transponder:
//       frequency=KHZ (required)   tolerance=KHZ (default: 2000 satellite, 500 otherwise)
//       file=PATH (required; relative to the folder of this file; "..." for blanks)
//       polarisation=H|V|L|R  band=low|high  port=A|B|C|D     satellite; band by default from
//                              frequency >= 11700000, port default A
//       symbol_rate=KSYMS  modulation=QAM16..QAM256  bandwidth=MHZ   must match a tuning that
//                              gives them
//       strength=0..100  quality=0..100
//
// A bad line leaves out its receiver with a "receivers.ini:LINE: ..." error; other receivers
// still load. Numbers are checked to their ranges; the file is read up to 1 MiB.
#include "platform/devices/ReceiversIni.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "platform/devices/NumberText.h"
#include "platform/devices/Products.h"

namespace platform {
namespace {

constexpr size_t kMaxFileSize = 1 << 20;
constexpr size_t kMaxReceivers = 64;
constexpr size_t kMaxTransponders = 256;
constexpr size_t kMaxNameLength = 259;

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// "key=value" tokens; a value may be quoted to hold blanks.
bool SplitPairs(const std::string& text, std::vector<std::pair<std::string, std::string>>* out) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size()) break;
    size_t eq = text.find('=', i);
    if (eq == std::string::npos) return false;
    std::string key = Lower(Trim(std::string_view(text).substr(i, eq - i)));
    if (key.empty() || key.find(' ') != std::string::npos) return false;
    i = eq + 1;
    std::string value;
    if (i < text.size() && text[i] == '"') {
      size_t close = text.find('"', i + 1);
      if (close == std::string::npos) return false;
      value = text.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      size_t end = i;
      while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
      value = text.substr(i, end - i);
      i = end;
    }
    out->emplace_back(key, value);
  }
  return true;
}

bool ParseNetwork(const std::string& text, NetworkType* network) {
  static const std::map<std::string, NetworkType> names = {
      {"dvb-s", NetworkType::DvbS}, {"dvb-s2", NetworkType::DvbS2}, {"dvb-c", NetworkType::DvbC},
      {"dvb-t", NetworkType::DvbT}, {"atsc", NetworkType::Atsc},    {"dss", NetworkType::Dss}};
  auto it = names.find(Lower(text));
  if (it == names.end()) return false;
  *network = it->second;
  return true;
}

NetworkType NetworkOf(FrontEndType fe) {
  switch (fe) {
    case kFrontEndDvbC:
    case kFrontEndDvbCT: return NetworkType::DvbC;
    case kFrontEndDvbS2: return NetworkType::DvbS2;
    case kFrontEndDvbT: return NetworkType::DvbT;
    case kFrontEndAtsc: return NetworkType::Atsc;
    case kFrontEndDss: return NetworkType::Dss;
    default: return NetworkType::DvbS;
  }
}

bool ParseVersion(const std::string& text, uint32_t* version) {
  unsigned a, b, c, d;
  char tail;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4) return false;
  if (a > 255 || b > 255 || c > 255 || d > 255) return false;
  *version = a << 24 | b << 16 | c << 8 | d;
  return true;
}

bool ParseMac(const std::string& text, std::array<uint8_t, 6>* mac) {
  unsigned v[6];
  char tail;
  if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                  &tail) != 6)
    return false;
  for (int i = 0; i < 6; ++i) {
    if (v[i] > 255) return false;
    (*mac)[i] = static_cast<uint8_t>(v[i]);
  }
  return true;
}

bool ParsePolarisation(const std::string& text, Polarisation* p) {
  std::string t = Lower(text);
  if (t == "h") *p = Polarisation::Horizontal;
  else if (t == "v") *p = Polarisation::Vertical;
  else if (t == "l") *p = Polarisation::Left;
  else if (t == "r") *p = Polarisation::Right;
  else return false;
  return true;
}

bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
  });
}

// Minimums of the program's start check, so a default receiver never warns.
uint32_t DefaultDriverVersion(int family) {
  switch (family) {
    case 1: return 0x05000000;   // 5.0.0.0: no separate tuner device
    case 2: return 0x0100000E;   // 1.0.0.14
    default: return 0x01000201;  // 1.0.2.1
  }
}

class Parser {
 public:
  Parser(const std::string& baseDir, ReceiversFile* out) : m_baseDir(baseDir), m_out(out) {}

  void Line(int number, std::string_view raw) {
    m_line = number;
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') return;
    if (line.front() == '[') return Section(line);
    size_t eq = line.find('=');
    if (eq == std::string::npos) return Fail("expected \"key = value\"");
    std::string key = Lower(Trim(std::string_view(line).substr(0, eq)));
    std::string value = Trim(std::string_view(line).substr(eq + 1));
    if (!m_current) return Fail("\"" + key + "\" outside a [receiver NAME] section");
    Key(key, value);
  }

  void Finish() {
    Close();
    std::stable_sort(m_done.begin(), m_done.end(), [](const auto& a, const auto& b) {
      return a.family != b.family ? a.family < b.family : a.index < b.index;
    });
    m_out->receivers = std::move(m_done);
  }

 private:
  void Error(int line, const std::string& text) {
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "receivers.ini:%d: ", line);
    m_out->errors.push_back(prefix + text);
  }

  void Fail(const std::string& text) {
    Error(m_line, text);
    m_bad = true;
  }

  void Section(const std::string& line) {
    Close();
    if (line.back() != ']') return Fail("unterminated section header");
    std::vector<std::string> words = Words(line.substr(1, line.size() - 2));
    if (words.size() != 2 || Lower(words[0]) != "receiver")
      return Fail("expected [receiver NAME]");
    if (!ValidName(words[1])) return Fail("bad receiver name \"" + words[1] + "\"");
    if (!m_names.insert(words[1]).second)
      return Fail("receiver \"" + words[1] + "\" defined twice");
    m_current = std::make_unique<ReceiverConfig>();
    m_current->name = words[1];
    m_current->line = m_line;
    m_bad = false;
    m_have.clear();
  }

  void Key(const std::string& key, const std::string& value) {
    ReceiverConfig& r = *m_current;
    m_have.insert(key);
    uint32_t n = 0;
    if (key == "family") {
      if (!ParseU32(value, &n) || !FindFamily(static_cast<int>(n))) return Fail("bad family");
      r.family = static_cast<int>(n);
    } else if (key == "index") {
      if (!ParseU32(value, &n, 255)) return Fail("bad index");
      r.index = static_cast<int>(n);
    } else if (key == "network") {
      if (!ParseNetwork(value, &r.network)) return Fail("bad network \"" + value + "\"");
    } else if (key == "product") {
      const ProductRow* row = FindProductByKey(value);
      if (!row) return Fail("unknown product \"" + value + "\"");
      m_product = row;
    } else if (key == "bus_ids") {
      std::vector<std::string> w = Words(value);
      if (w.size() != 4) return Fail("bus_ids needs four words");
      for (int i = 0; i < 4; ++i) {
        if (!ParseU32(w[i], &n, 0xFFFF)) return Fail("bad bus id \"" + w[i] + "\"");
        r.busIds[i] = static_cast<uint16_t>(n);
      }
    } else if (key == "capture_name" || key == "tuner_name") {
      if (value.empty() || value.size() > kMaxNameLength) return Fail("bad " + key);
      (key == "capture_name" ? r.captureName : r.tunerName) = value;
    } else if (key == "mac") {
      if (!ParseMac(value, &r.mac)) return Fail("bad mac \"" + value + "\"");
    } else if (key == "driver_version") {
      if (!ParseVersion(value, &r.driverVersion)) return Fail("bad driver_version");
    } else if (key == "hw_index") {
      if (!ParseU32(value, &r.hwIndex)) return Fail("bad hw_index");
    } else if (key == "usb_speed") {
      if (!ParseU32(value, &r.usbSpeed)) return Fail("bad usb_speed");
    } else if (key == "dvbt_fake") {
      if (!ParseU32(value, &r.dvbtFake, 1)) return Fail("bad dvbt_fake");
    } else if (key == "tuner_range") {
      std::vector<std::string> w = Words(value);
      if (w.size() != 2 || !ParseU32(w[0], &r.tunerMinKHz) || !ParseU32(w[1], &r.tunerMaxKHz) ||
          r.tunerMinKHz > r.tunerMaxKHz)
        return Fail("bad tuner_range");
    } else if (key == "ci_slot") {
      std::string v = Lower(value);
      if (v != "empty" && v != "virtual_cam") return Fail("bad ci_slot \"" + value + "\"");
      r.ciSlot = v == "virtual_cam" ? CiSlotKind::VirtualCam : CiSlotKind::Empty;
    } else if (key == "analog") {
      std::string v = Lower(value);
      if (v != "yes" && v != "no") return Fail("bad analog \"" + value + "\"");
      r.analog = v == "yes";
    } else if (key == "analog_sound") {
      std::string v = Lower(value);
      if (v != "yes" && v != "no") return Fail("bad analog_sound \"" + value + "\"");
      r.analogSound = v == "yes";
    } else if (key == "analog_channels") {
      r.analogChannelsKHz.clear();
      for (const std::string& w : Words(value)) {
        if (!ParseU32(w, &n) || n == 0) return Fail("bad analog channel \"" + w + "\"");
        r.analogChannelsKHz.push_back(n);
      }
      if (r.analogChannelsKHz.size() > kMaxTransponders) return Fail("too many analog channels");
    } else if (key == "transponder") {
      m_transponders.emplace_back(m_line, value);
    } else {
      Error(m_line, "unknown key \"" + key + "\" ignored");
    }
  }

  // Applies the product row and the defaults once the whole section is read.
  bool Complete(ReceiverConfig& r) {
    if (m_product) {
      if (!m_have.count("family")) r.family = m_product->family;
      if (r.family != m_product->family) {
        Error(r.line, "product does not belong to family " + std::to_string(r.family));
        return false;
      }
      if (!m_have.count("bus_ids")) r.busIds = BusIdsOf(*m_product);
      if (!m_have.count("network")) r.network = NetworkOf(m_product->frontEnd);
    }
    const FamilyFacts* facts = FindFamily(r.family);
    if (!facts) {
      Error(r.line, "receiver \"" + r.name + "\" has no family");
      return false;
    }
    if (r.ciSlot == CiSlotKind::VirtualCam && r.family != 1 && r.family != 3) {
      Error(r.line, "ci_slot: family " + std::to_string(r.family) + " has no CI slot");
      return false;
    }
    if ((r.analog || !r.analogChannelsKHz.empty()) && r.family != 2) {
      Error(r.line, "analog: family " + std::to_string(r.family) + " has no analog part");
      return false;
    }
    if (r.index < 0) r.index = m_familyCount[r.family];
    for (const auto& other : m_done)
      if (other.family == r.family && other.index == r.index) {
        Error(r.line, "index " + std::to_string(r.index) + " used twice in family " +
                          std::to_string(r.family));
        return false;
      }
    if (!m_have.count("hw_index")) r.hwIndex = static_cast<uint32_t>(r.index);
    if (!m_have.count("driver_version")) r.driverVersion = DefaultDriverVersion(r.family);
    if (r.captureName.empty()) r.captureName = facts->captureName;
    if (r.family == 1 && (r.driverVersion >> 24) < 5) {
      if (r.tunerName.empty())
        r.tunerName = r.network == NetworkType::DvbC   ? kMirelTunerC
                      : r.network == NetworkType::DvbT ? kMirelTunerT
                                                       : kMirelTunerS;
    } else {
      r.tunerName.clear();
    }
    for (const auto& [line, text] : m_transponders) {
      TransponderConfig t;
      if (!Transponder(line, text, r.network, &t)) return false;
      r.transponders.push_back(std::move(t));
    }
    if (r.transponders.size() > kMaxTransponders) {
      Error(r.line, "too many transponders");
      return false;
    }
    return true;
  }

  bool Transponder(int line, const std::string& text, NetworkType network, TransponderConfig* t) {
    t->line = line;
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!SplitPairs(text, &pairs)) {
      Error(line, "transponder: expected key=value pairs");
      return false;
    }
    bool satellite = IsSatellite(network);
    bool haveTolerance = false;
    uint32_t n = 0;
    for (const auto& [key, value] : pairs) {
      bool ok = true;
      if (key == "frequency") ok = ParseU32(value, &t->frequencyKHz) && t->frequencyKHz > 0;
      else if (key == "tolerance") ok = haveTolerance = ParseU32(value, &t->toleranceKHz, 100000);
      else if (key == "polarisation" && satellite) ok = ParsePolarisation(value, &t->polarisation);
      else if (key == "band" && satellite) {
        std::string b = Lower(value);
        ok = b == "low" || b == "high";
        t->band = b == "high" ? 1 : 0;
      } else if (key == "port" && satellite) {
        std::string p = Lower(value);
        ok = p.size() == 1 && p[0] >= 'a' && p[0] <= 'd';
        if (ok) t->port = p[0] - 'a';
      } else if (key == "symbol_rate") ok = ParseU32(value, &t->symbolRate, 100000);
      else if (key == "modulation") {
        std::string m = Lower(value);
        ok = m.rfind("qam", 0) == 0 && ParseU32(m.substr(3), &n) &&
             (n == 16 || n == 32 || n == 64 || n == 128 || n == 256);
        t->modulation = n;
      } else if (key == "bandwidth") ok = ParseU32(value, &t->bandwidthMHz, 10);
      else if (key == "strength") {
        ok = ParseU32(value, &n, 100);
        t->strength = int(n);
      } else if (key == "quality") {
        ok = ParseU32(value, &n, 100);
        t->quality = int(n);
      }
      else if (key == "file") {
        ok = !value.empty();
        t->file = value[0] == '/' ? value : JoinPath(m_baseDir, value);
      } else ok = false;
      if (!ok) {
        Error(line, "transponder: bad " + key + " \"" + value + "\"");
        return false;
      }
    }
    if (t->frequencyKHz == 0 || t->file.empty()) {
      Error(line, "transponder: frequency and file are required");
      return false;
    }
    if (!haveTolerance) t->toleranceKHz = satellite ? 2000 : 500;
    if (satellite) {
      if (t->polarisation == Polarisation::None) {
        Error(line, "transponder: polarisation is required for satellite");
        return false;
      }
      if (t->band < 0) t->band = t->frequencyKHz >= 11700000 ? 1 : 0;
      if (t->port < 0) t->port = 0;
    }
    return true;
  }

  void Close() {
    if (m_current && !m_bad && Complete(*m_current)) {
      if (m_done.size() >= kMaxReceivers) {
        Error(m_current->line, "too many receivers");
      } else {
        ++m_familyCount[m_current->family];
        m_done.push_back(std::move(*m_current));
      }
    } else if (m_current) {
      Error(m_current->line, "receiver \"" + m_current->name + "\" left out");
    }
    m_current.reset();
    m_product = nullptr;
    m_transponders.clear();
    m_bad = false;
  }

  std::string m_baseDir;
  ReceiversFile* m_out;
  int m_line = 0;
  bool m_bad = false;
  std::unique_ptr<ReceiverConfig> m_current;
  const ProductRow* m_product = nullptr;
  std::vector<std::pair<int, std::string>> m_transponders;
  std::set<std::string> m_have;
  std::set<std::string> m_names;
  std::map<int, int> m_familyCount;
  std::vector<ReceiverConfig> m_done;
};

}  // namespace

bool IsSatellite(NetworkType network) {
  return network == NetworkType::DvbS || network == NetworkType::DvbS2 ||
         network == NetworkType::Dss;
}

ReceiversFile ParseReceiversIni(std::string_view text, const std::string& baseDir) {
  ReceiversFile out;
  Parser parser(baseDir, &out);
  int number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    parser.Line(++number, line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  parser.Finish();
  return out;
}

ReceiversFile ReadReceiversIni(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ReceiversFile out;
    out.errors.push_back("receivers.ini: cannot read " + path);
    return out;
  }
  std::string text(kMaxFileSize + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMaxFileSize) {
    ReceiversFile out;
    out.errors.push_back("receivers.ini: larger than 1 MiB, not read");
    return out;
  }
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
  return ParseReceiversIni(text, dir.empty() ? "." : dir);
}

std::string ReceiversIniPath() { return JoinPath(Root(), "receivers.ini"); }

}  // namespace platform
