// The text export of the digital services: "Version 005", a header of 27 tab-separated column
// names, then one line per service with every value followed by a tab. Windows-1252, CR LF
// line breaks, no line break after the last line. Outside programs parse it (also the MHP
// browser's service list).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <unistd.h>

#include "channels/ChannelTree.h"
#include "channels/DigitalItem.h"
#include "foundation/Trace.h"
#include "platform/archive/Codepage.h"
#include "settings/BDASettings.h"

namespace {

constexpr const char* kColumns[] = {
    "Name",      "Provider",    "FE-Type",      "LNB",          "Frequency", "H/V",
    "Symbolrate", "Inversion",  "BW(T,C)",      "Type",         "Scrambled", "TS ID",
    "Net ID",    "o.Net ID",    "Service ID",   "PCR-PID",      "PMT-PID",   "Video-PID",
    "Audio-PID", "AC3-PID",     "Teletext-PID", "MHEG-5",       "Subtitle-PID", "MHP-PID",
    "Key",       "StreamInfo",  "StreamInfoAC3"};

// A text column: control characters (tab, CR, LF among them) would add columns or rows for
// the program that reads the file, so each becomes a blank.
std::string TextColumn(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  return out;
}

// "%d,Language_%i" of each track's PID and its position in the list (empty slots count).
template <class Track>
std::string StreamInfo(const std::vector<std::unique_ptr<Track>>& tracks) {
  std::string out;
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (!tracks[i]) continue;
    if (!out.empty()) out += "/";
    out += std::to_string(int(tracks[i]->m_wPID)) + ",Language_" + std::to_string(i + 1);
  }
  return out;
}

std::string ServiceLine(const CDigitalItem& item) {
  const CBdaProgItem& r = item.GetRecord();
  std::string line;
  auto text = [&](const std::string& value) { line += TextColumn(value) + "\t"; };
  auto number = [&](long value) { line += std::to_string(value) + "\t"; };
  text(item.Name());
  text(r.m_strProviderName);
  number(1);
  text(glbSettings->GetLnbName(r.GetOrbitalPos()));
  number(r.GetFrequency());
  number(r.IsPolarisationVertical());
  number(r.GetSymbolRate());
  number(r.IsSpectralInverted());
  number(4);
  number((r.m_eServiceType == CBdaProgItem::SERVICE_TV ? 1 : 2) + (item.IsFavorite() ? 256 : 0));
  number(long(int32_t(r.m_dwScrambled)));
  number(r.GetTSID());
  number(r.GetExtraParam());
  number(r.GetONID());
  number(r.m_wServiceID);
  number(0);
  number(0);
  for (WORD pid : {r.m_wVideoPID, r.m_wAudioPID, r.m_wAC3PID, r.m_wTeletextPID, r.m_wDSMCCPID,
                   r.m_wSubtitlePID, r.m_wMHPPID})
    number(pid);
  text(r.GenerateKey());
  text(StreamInfo(r.m_pAudioTracks));
  text(StreamInfo(r.m_pAC3Tracks));
  return line;
}

// Writes the bytes to a new file beside the target, then moves the old file to its backup and
// the new one into its place. FALSE, with the old file untouched, when any step of the writing
// fails.
bool WriteReplacing(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    TraceSystemError(DWORD(errno));
    return false;
  }
  std::FILE* file = fdopen(fd, "wb");
  bool ok = file != nullptr;
  if (!file) close(fd);
  ok = ok && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = ok && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
  if (file && std::fclose(file) != 0) ok = false;
  ok = ok && MoveToBackup(path.c_str());
  ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok;
}

}  // namespace

BOOL CChannelTree::ExportChannellsit(const std::string& path) {
  std::string text = "Version 005\r\n";
  for (size_t i = 0; i < std::size(kColumns); ++i) text += (i ? "\t" : "") + std::string(kColumns[i]);
  m_hidden.Walk([&](CTreeNode* node) {
    if (!node->item) return false;
    const auto* service = dynamic_cast<const CDigitalItem*>(node->item.get());
    const int image = node->item->GetImage();
    if (service && (image == BMP_DIGITAL_TV || image == BMP_DIGITAL_RADIO) &&
        !service->Name().empty() && !service->GetRecord().m_strProviderName.empty())
      text += "\r\n" + ServiceLine(*service);
    return true;
  });
  if (!WriteReplacing(path, platform::Utf8ToCp1252Lossy(text))) {
    TraceErr("Error ExportChannellsit: cannot write %s", path.c_str());
    return FALSE;
  }
  return TRUE;
}
