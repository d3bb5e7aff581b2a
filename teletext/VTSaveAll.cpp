// The page store: the save-all set (every stored page of the station, its index, the index of
// all saved stations and their frameset).
#include <QByteArray>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/LangMaster.h"
#include "foundation/PathHelpers.h"
#include "platform/core/Path.h"
#include "settings/FileNameValid.h"
#include "si/SiText.h"
#include "teletext/NationalCharset.h"
#include "teletext/TeletextHtml.h"
#include "teletext/VTStoreAndProcess.h"

namespace {

constexpr const char* kIndexFile = "vt_index_l.htm";
constexpr const char* kDocType =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
    "\"http://www.w3.org/TR/html4/loose.dtd\">";
constexpr const char* kMark =
    "\"><img style=\"position:relative; bottom:5px;\" src=\"spac_r.gif\" "
    "onMouseover=\"this.src = 'spac_d.gif'\" onMouseout=\"this.src = 'spac_r.gif'\"></a>\r\n";

// A folder name as one segment of a relative address, then for an attribute.
std::string AddressSegment(const std::string& name) {
  return HtmlText(QUrl::toPercentEncoding(QByteArray::fromStdString(name)).toStdString());
}

// A name as a script string in a "javascript:" address inside an attribute.
std::string ScriptString(const std::string& name) {
  std::string escaped;
  for (char c : name) {
    if (c == '\\' || c == '\'') escaped += '\\';
    if (c == '%') {
      escaped += "%25";  // the address is percent-decoded before the script runs
      continue;
    }
    escaped += c;
  }
  return HtmlText(escaped);
}

// "&nbsp;<a href=\"javascript:expand('id')\"><img ...></a>\r\n"
std::string ExpandMark(const std::string& id) {
  return "&nbsp;<a href=\"javascript:expand('" + ScriptString(id) + "')" + kMark;
}

bool ReadFile(const std::string& path, std::string& content) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  content = text.str();
  return true;
}

}  // namespace

std::string CVTStoreAndProcess::StationFolderName(const std::string& station) {
  std::string name = station;
  MakeFileNameValid(name);
  if (name.find_first_not_of(' ') == std::string::npos) name = "_";
  return name;
}

BOOL CVTStoreAndProcess::SaveAll(const std::string& station, const std::string& folder) {
  const std::string name = StationFolderName(station);
  const std::string stationFolder = platform::JoinPath(folder, name) + "/";
  CreateDirectoryPath(folder.c_str());
  if (!CreateDirectoryPath(stationFolder.c_str())) return FALSE;
  const std::string linkPrefix = QUrl::fromLocalFile(QString::fromStdString(stationFolder))
                                     .toString(QUrl::FullyEncoded)
                                     .toStdString();
  // The keys are taken at once; the files are written without the lock, which the filter
  // thread waits for (a page that goes meanwhile is skipped).
  const std::vector<TeletextPageKey> keys = GetKeys();
  const int vtCharset = ReadVTCharset();
  for (TeletextPageKey key : keys) {
    std::string html;
    if (Render(key, html, linkPrefix, TRUE, station, nullptr, vtCharset))
      WriteTextFile(html, PageFilePath(key, stationFolder));
  }
  WriteTextFile(StationIndex(keys, name), platform::JoinPath(stationFolder, kIndexFile));
  if (m_messageSink)
    m_messageSink(glbLangMaster.LocalizeString("IDS_VTSEARCH_SAVEMSG") + stationFolder,
                  glbLangMaster.LocalizeString("IDS_MB_TITLE_ATTENTION"));
  WriteCombinedIndex(folder);
  return TRUE;
}

// The station's pages by magazine: the first page of a magazine and every page whose tens
// digit is not 0 opens a group that lists the pages after it. The groups of a magazine are
// closed at the next magazine and at the end, so that another station's index can follow.
std::string CVTStoreAndProcess::StationIndex(const std::vector<TeletextPageKey>& keys,
                                             const std::string& name) {
  std::string index;
  int magazine = 0, open = 0;
  const std::string folder = AddressSegment(name);
  for (TeletextPageKey key : keys) {
    const int page = PageNumberOf(key);
    std::string number, file;
    si::AppendFormat(number, "%x", unsigned(page));
    si::AppendFormat(file, "%08x", unsigned(key));
    const std::string link = "<a href=\"./" + folder + "/VT" + file + ".htm\" target=\"right\">" +
                             number + "</a><br>\r\n";
    bool group = (page & 0xF00) > magazine || (page & 0xF0) != 0;
    if ((page & 0xF00) > magazine) {
      magazine = page & 0xF00;
      for (; open > 0; --open) index += "</div>\r\n";
    }
    if (group) {
      index += ExpandMark(number) + "\t\t\t" + link + "\t\t\t<div id=\"" + number +
               "\" style=\"display:none\">\r\n";
      ++open;
    } else {
      index += "&nbsp;\r\n\t\t\t" + link;
    }
  }
  for (; open > 0; --open) index += "</div>\r\n";
  return index + "\r\n";
}

void CVTStoreAndProcess::WriteCombinedIndex(const std::string& folder) {
  std::string index = std::string(kDocType) +
                      "\r\n\t<html>\r\n\t<head>\r\n\t"
                      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">"
                      "\r\n\t<title>VideoText</title>\r\n\t"
                      "<link rel=\"stylesheet\" type=\"text/css\" href=\"tv_style_l.css\">\r\n\t"
                      "<script language=\"JavaScript\" src=\"ZorbVTscript.js\"></script>\r\n\t"
                      "</head>\r\n\t<body>\r\n\t<table height=\"95%\">\r\n\t<tr>\r\n\t"
                      "<td valign=\"top\">\r\n";
  std::string first;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code typeError;
    if (!it->is_directory(typeError)) continue;
    const std::string station = it->path().filename().string();
    std::string content;
    if (!ReadFile(platform::JoinPath(it->path().string(), kIndexFile), content)) continue;
    if (first.empty()) first = station;
    index += ExpandMark(station) + "<span>" + HtmlText(station) + "</span><br>\r\n<div id=\"" +
             HtmlText(station) + "\" style=\"display:none\">\r\n" + content + "</div>\r\n\r\n";
  }
  index += "</tr>\r\n\t</table>\r\n\t</body>\r\n\t</html>";
  WriteTextFile(index, platform::JoinPath(folder, "vt_main_l.htm"));
  if (first.empty()) return;
  const std::string frames =
      std::string(kDocType) +
      "\r\n<html>\r\n<head>\r\n</head>\r\n"
      "<frameset frameborder=\"0\" framespacing=\"0\" border=\"0\" cols=\"210,*\">\r\n"
      "\t<frame name=\"left\" src=\"vt_main_l.htm\" marginwidth=\"0\" marginheight=\"0\" "
      "noresize scrolling=\"auto\">\r\n"
      "\t<frame name=\"right\" src=\"./" +
      AddressSegment(first) +
      "/VT01000000.htm\" "
      "marginwidth=\"0\" marginheight=\"0\" noresize scrolling=\"auto\">\r\n"
      "</frameset>\r\n</html>";
  WriteTextFile(frames, platform::JoinPath(folder, "vt_main.htm"));
}
