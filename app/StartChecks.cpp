/*
 * Answers whether the decoders, the program's own components and DirectX are there, and tells the
 * user when the settings store had to be set aside. The decoder and component checks end in
 * CheckFilterRegistered, most of them through CheckAll, which stops at the first gap.
 * CTelvanaApp::InitAll turns the answers into warnings or a stop; nothing here ends the program by
 * itself. The checks keep no state: they read the registry and glbSettings afresh on each call.
 */
#include "app/StartChecks.h"

#include <QMessageBox>
#include <charconv>
#include <string>

#include "foundation/LangFormat.h"
#include "foundation/LangMaster.h"
#include "foundation/system/Registry.h"
#include "foundation/Trace.h"
#include "platform/core/Path.h"
#include "platform/registry/Registry.h"
#include "settings/BDASettings.h"

namespace {

// The id is written without braces, because CheckFilterRegistered puts them around it.
struct Filter {
  const char* classId;
  const char* missingTrace;
};

// Every filter must be registered; the first missing one is traced, as a message or, for our
// own components, as an error.
BOOL CheckAll(std::initializer_list<Filter> filters, bool ownComponents = false) {
  // In list order, so the trace names just the first gap; entries after it are not looked at.
  for (const Filter& f : filters) {
    if (!CheckFilterRegistered(f.classId)) {
      if (ownComponents)
        TraceErr("%s", f.missingTrace);
      else
        TraceMsg("%s", f.missingTrace);
      return FALSE;
    }
  }
  return TRUE;
}

constexpr Filter kH264Oem{"71917B52-69E9-462F-A8E0-D9A5AFD42B81",
                          "Check Filter: CL264dec.ax for Zorb wasn't found!"};
constexpr Filter kH264General{"d12e285b-3b29-4416-ba8e-79bd81d193cc",
                              "Check Filter: CL264dec.ax wasn't found!"};

// Gives 0 without a settings object, which the two ByType checks treat like any value other than
// 2.
int Setting(RelaxedValue<int> CBDASettings::*member) {
  return glbSettings ? int(glbSettings->*member) : 0;
}

}  // namespace

// Two conditions must hold: the key has a readable value, and the file it names exists. An entry
// left behind after its file was deleted therefore counts as not registered. A null id gives
// FALSE.
BOOL CheckFilterRegistered(const char* classId) {
  if (!classId) return FALSE;
  const std::string key = std::string("CLSID\\{") + classId + "}\\InprocServer32";
  CRegistry registry;
  std::string file;
  if (!registry.ReadStringCR(key.c_str(), "", file)) return FALSE;
  return platform::IsFile(file) ? TRUE : FALSE;
}

BOOL CheckDecoderInterVideo() {
  return CheckAll({{"25441C4E-EF1B-4E16-A362-340EA6F76BF4", "Check Filter: ivivideo.ax wasn't found!"},
                   {"30F89A0C-FFEF-423B-A85E-BFFA7DC0F132", "Check Filter: iviaudio.ax wasn't found!"}});
}

BOOL CheckDecoderCyberLinkOem() {
  return CheckAll({{"FA5A77C5-8953-44A1-97FA-5A7DC01F1721", "Check Filter: CLVsd.ax wasn't found!"},
                   {"DC1C1ADF-F2AF-4241-87B6-0ED9D10C4B0E", "Check Filter: claud.ax wasn't found!"}});
}

BOOL CheckDecoderCyberLinkPDVD7() {
  return CheckAll({{"8ACD52ED-9C2D-4008-9129-DCE955D86065", "Check Filter: CLVsd.ax wasn't found!"},
                   {"284dc28a-4a7d-442c-bc2e-d7480556e4d8", "Check Filter: claud.ax wasn't found!"}});
}

BOOL CheckH264DecoderOem() { return CheckAll({kH264Oem}); }

BOOL CheckH264DecoderGeneral() { return CheckAll({kH264General}); }

// InitAll calls this for the values 1 and 2 only, so 1 lands in the P-DVD7 branch; 3 goes to
// CheckDecoderInterVideo.
BOOL CheckDecoderByType() {
  return Setting(&CBDASettings::TypeDecoder) == 2 ? CheckDecoderCyberLinkOem()
                                                  : CheckDecoderCyberLinkPDVD7();
}

BOOL CheckH264DecoderByType() {
  return Setting(&CBDASettings::TypeH264Decoder) == 2 ? CheckH264DecoderOem()
                                                      : CheckH264DecoderGeneral();
}

BOOL CheckOwnFilters() {
  constexpr Filter kSectionFilter{"D1590A97-0AA6-46BA-A994-4B200994B1BB",
                                  "Check Filter: ZorbSiFi.ax wasn't found!"};
  // The section filter is checked ahead of the rest: when it is missing, neither the parser nor
  // the other four are looked at.
  if (!CheckAll({kSectionFilter}, true)) return FALSE;
  // Checked outside CheckAll, so that its absence leaves the result alone.
  if (!CheckFilterRegistered("BC08AF6C-63AB-4E43-A774-04BCA4879810"))
    TraceErr("Check Filter: PsiParser.ax wasn't found!");
  return CheckAll(
      {{"D0E7B2E5-EBE7-47A7-A5B8-5206B00E79A4", "Check Filter: zorbSplitSwitch.ax wasn't found!"},
       {"0B756FC8-113D-4ebc-BE26-A9A5A3FB21D6", "Check Filter: zorbFileWrite.ax wasn't found!"},
       {"DE67BFAB-9254-4F16-ACBF-602C12AC2C18", "Check Filter: zorbMux.ax wasn't found!"},
       {"0414546F-1165-4d32-83E8-2929B068593C", "Check Filter: TeleTxt.ax wasn't found!"}},
      true);
}

BOOL CheckDirectXVersion(double& version) {
  CRegistry registry;
  std::string value;
  // More than 6 characters are needed so that five remain after the first two. On this exit
  // `version` keeps the caller's value.
  if (!registry.ReadStringLM("Software\\Microsoft\\DirectX", "Version", value) ||
      value.size() <= 6)
    return FALSE;
  // "4.09.00.0904": the major and minor digits after the leading "4."; read without the
  // user's locale, whose decimal mark may not be a point.
  const std::string digits = value.substr(2, 5);
  // "4.09.00.0904" leaves "09.00", read as 9.0, which passes; "4.08.01.0881" leaves "08.01", so
  // 8.01 fails. Text that is no number leaves 0 and fails too.
  double number = 0;
  (void)std::from_chars(digits.data(), digits.data() + digits.size(), number);
  version = number;
  return number >= 9.0 ? TRUE : FALSE;
}

// Returns without a box when there is no recovery to report.
void TellDamagedSettingsStore(QWidget* parent) {
  platform::RegistryRecovery recovery;
  if (!platform::TakeRegistryRecovery(recovery)) return;
  const std::string text = FormatLangText(
      glbLangMaster.LocalizeString("IDS_SETTINGS_STORE_DAMAGED"), "ss",
      "The settings store could not be read (%s). It was kept as %s; the program starts with "
      "default settings.",
      recovery.reason.c_str(), recovery.keptAs.c_str());
  TraceImportant("Settings store damaged, told the user: %s", text.c_str());
  // On the heap, as show() returns at once and the box outlives this function; WA_DeleteOnClose
  // frees it when the user closes it.
  auto* box = new QMessageBox(QMessageBox::Warning,
                              QString::fromStdString(glbLangMaster.LocalizeString("IDS_APPNAME")),
                              QString::fromStdString(text), QMessageBox::Ok, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}
