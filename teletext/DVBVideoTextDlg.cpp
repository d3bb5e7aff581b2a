// The teletext window: its controls, the page navigation and the messages.
#include "teletext/DVBVideoTextDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "seams/CommandCodes.h"
#include "seams/MainFrameApi.h"
#include "foundation/LangMaster.h"
#include "foundation/PathHelpers.h"
#include "foundation/Trace.h"
#include "graph/FilterGraph.h"
#include "platform/browser/BrowserView.h"
#include "platform/core/Path.h"
#include "platform/threads/HandOver.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"
#include "settings/pages/PageControls.h"
#include "si/SiText.h"
#include "teletext/TeletextPageScript.h"
#include "teletext/VTSearchDlg.h"
#include "ui/FrameKeys.h"
#include "ui_DVBVideoTextDlg.h"

namespace {

// The update message posted to the window from the filter's thread.
class UpdateEvent : public QEvent {
 public:
  // The local static registers the type once, even if the filter's thread and the GUI thread get
  // here together, so sender and receiver compare the same number.
  static QEvent::Type Type() {
    static const int type = QEvent::registerEventType();
    return QEvent::Type(type);
  }
  UpdateEvent(UINT message, uint64_t wParam, int64_t lParam)
      : QEvent(Type()), m_message(message), m_wParam(wParam), m_lParam(lParam) {}
  UINT m_message;
  uint64_t m_wParam;
  int64_t m_lParam;
};

// The sender and WindowProc() both ask this function, and an event whose number no longer matches
// on arrival is dropped.
UINT UpdateMessage() { return glbSettings ? UINT(glbSettings->m_uMsgUpdateTeletext) : 0; }

// Posts an update from the filter's thread.
void PostUpdate(QObject* window, UINT message, uint64_t wParam, int64_t lParam) {
  // Qt's event queue hands the event to the GUI thread under Qt's own lock.
  auto* event = new UpdateEvent(message, wParam, lParam);
  // Must come before postEvent(): from then on the event belongs to Qt, and the GUI thread may
  // already have handled and deleted it. TakeOver() in event() is the other half.
  platform::HandOver(event);
  QCoreApplication::postEvent(window, event);
}

// Create() and InjectPageScript() append "VideoText/" directly to the result, so they count on a
// folder that ends in a slash.
std::string ProgramFolder() {
  if (glbSettings) return glbSettings->GetProgramFolder();
  std::string folder;
  GetExeFolder(folder);
  return folder;
}

// The teletext folder as a clean path ending in "/", so that page addresses compare exactly.
std::string TeletextFolder() {
  std::string folder = glbSettings ? glbSettings->m_strVideoTextPath : std::string();
  if (folder.empty()) folder = platform::JoinPath(ProgramFolder(), "VideoText");
  // A folder "/data/x/../vt" becomes "/data/vt/". OnBeforeNavigate2() compares paths as plain
  // strings and would refuse the window's own pages if the two spellings differed.
  std::string clean = std::filesystem::path(folder).lexically_normal().string();
  if (clean.empty() || clean.back() != '/') clean += '/';
  return clean;
}

// Text that is entirely hexadecimal digits (and not empty), as its value.
bool ParseHex(const std::string& text, unsigned long* value) {
  // strtoul() alone would also take leading blanks, a sign or "0x" and would stop quietly at the
  // first wrong character. A number too long for it comes back as the largest value, which the
  // callers' range checks turn down.
  if (text.empty() || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  *value = std::strtoul(text.c_str(), nullptr, 16);
  return true;
}

std::string Hex(unsigned value) {
  std::string text;
  si::AppendFormat(text, "%x", value);
  return text;
}

}  // namespace

// Static, so a new window goes on from the old count; atomic because OnTeletextPage() raises it on
// the filter's thread.
std::atomic<BYTE> CDVBVideoTextDlg::m_nPageCount{0};

// Stops the page delivery of picture graphs 1 to 4 and skips those without an engine graph.
// CloseDialog() calls it and then reaches it again through DestroyWindow(), so a graph can get the
// stop twice.
void StopAllTeletext(CProgramServices& services) {
  ITelvanaApp* app = services.GetApp();
  if (!app) return;
  for (int pip = 1; pip <= 4; ++pip)
    if (CFilterGraph* graph = EngineGraph(app->GetPipGraph(pip))) graph->StopTeletext();
}

// Only the search window is made here. The controls, the browser and the page folder come with
// Create(), which has to run before any page command.
CDVBVideoTextDlg::CDVBVideoTextDlg(CProgramServices& services, QWidget* frame, const char* title)
    : QDialog(frame), m_services(services), m_controls(this), m_strStation(title ? title : "") {
  m_pSearchDlg = new CVTSearchDlg(this);
  m_pSearchDlg->Create();
  // The function captures nothing, so the store holds no pointer back to the window through it.
  m_Store.SetMessageSink([](const std::string& text, const std::string& caption) {
    QMessageBox::information(nullptr, QString::fromStdString(caption),
                             QString::fromStdString(text));
  });
}

CDVBVideoTextDlg::~CDVBVideoTextDlg() { DestroyWindow(); }

// Builds the controls first, because the localisation looks them up in m_controls, and sets the
// folder before the page script, which may take its fonts from there. The window stays hidden;
// showing it is left to the caller.
BOOL CDVBVideoTextDlg::Create() {
  setWindowTitle("DVB Teletext");
  BuildControls();
  SetToolTipColor(this);
  glbLangMaster.LocalizeDialog("DLG_IDD_DVBVIDEOTEXT_DIALOG", &m_controls, &m_toolTips);

  QFont digits("Courier");
  digits.setStyleHint(QFont::Monospace);
  digits.setPixelSize(28);
  digits.setWeight(QFont::Black);
  m_pDigits->setFont(digits);
  m_pDigits->setText("---");
  m_strFolder = TeletextFolder();
  CreateDirectoryPath(m_strFolder.c_str());
  m_ShownKey = kTeletextStartKey;
  m_WantedKey = kTeletextStartKey;
  m_pSubpages->clear();
  // The list keeps at least one entry, since OnSubpage() falls back on the data of entry 0.
  m_pSubpages->addItem("0", 0u);
  m_pSubpages->setCurrentIndex(0);
  // Beside the program, wherever the working folder is.
  const QPixmap logo(QString::fromStdString(ProgramFolder() + "VideoText/logo.ico"));
  if (!logo.isNull()) m_pIcon->setPixmap(logo);
  WriteControls();
  InjectPageScript();
  // Room for the page at 20 pixels a row.
  resize(std::max(sizeHint().width(), 860), std::max(sizeHint().height(), 540));
  hide();
  return TRUE;
}

void CDVBVideoTextDlg::InjectPageScript() {
  std::string fonts = ProgramFolder() + "VideoText/";
  // The fonts beside the program win; the page folder serves only when the font file is missing
  // there.
  if (!platform::IsFile(fonts + "GRAVIK.TTF")) fonts = m_strFolder;  // the data folder's copy
  m_pBrowser->SetDefaultTextEncoding("ISO-8859-1");
  m_pBrowser->AddUserScript("teletext", TeletextPageScript(fonts));
}

// Gives a button its handler and its id in one step. The id is what Click() and the localisation
// find it by.
QPushButton* CDVBVideoTextDlg::AddButton(UINT id, QPushButton* button,
                                         std::function<void()> handler) {
  connect(button, &QPushButton::clicked, this, std::move(handler));
  m_controls.Add(id, button);
  return button;
}

void CDVBVideoTextDlg::BuildControls() {
  Ui::DVBVideoTextDlg ui;
  // The widgets become children of the dialog, so the pointers copied from the local ui object
  // stay valid after it is gone.
  ui.setupUi(this);
  m_pBrowser = ui.browser;
  // The first callback writes the page file before the browser loads it, the second brings the
  // fields into line afterwards. Each navigation, whether from a button, a page link or a new
  // broadcast page, passes through both.
  m_pBrowser->SetBeforeNavigate(
      [this](const std::string& url, BOOL* cancel) { OnBeforeNavigate2(url, cancel); });
  m_pBrowser->SetNavigateComplete([this](const std::string& url) { OnNavigateComplete2(url); });
  m_pBrowser->SetCommandStateChange(
      [this](int command, BOOL enable) { OnCommandStateChange(command, enable); });
  m_controls.Add(IDC_VT_BROWSER, m_pBrowser);

  m_pDigits = ui.digits;
  m_pPageText = ui.pageText;
  connect(m_pPageText, &QLineEdit::returnPressed, this, [this] { OnPage(); });
  m_pSubpages = ui.subpages;
  // Only the user's choice navigates; the list changes itself after every page.
  connect(m_pSubpages, &QComboBox::activated, this, [this] { OnSubpage(); });
  connect(m_pSubpages->lineEdit(), &QLineEdit::returnPressed, this, [this] { OnSubpage(); });
  m_pReveal = ui.reveal;
  // clicked() comes only from a real click, not from setChecked(). WriteControls() can therefore
  // set the box without loading the page again.
  connect(m_pReveal, &QCheckBox::clicked, this, [this] { OnReveal(); });
  m_pHold = ui.hold;
  m_pLastPage = ui.lastPage;
  m_pClock = ui.clock;
  m_pIcon = ui.icon;
  m_controls.Add(IDC_VT_DIGITS, m_pDigits);
  m_controls.Add(IDC_VT_PAGE_TEXT, m_pPageText);
  m_controls.Add(IDC_VT_SUBPAGE_LIST, m_pSubpages);
  m_controls.Add(IDC_VT_REVEAL, m_pReveal);
  m_controls.Add(IDC_VT_HOLD, m_pHold);
  m_controls.Add(IDC_VT_LAST_PAGE, m_pLastPage);
  m_controls.Add(IDC_VT_CLOCK, m_pClock);
  m_controls.Add(IDC_VT_ICON, m_pIcon);
  m_controls.Add(IDC_VT_REMOTE_LABEL, ui.remote);

  AddButton(IDC_VT_PAGE, ui.page, [this] { OnPage(); });
  AddButton(IDC_VT_PAGE_PREV, ui.pagePrev, [this] { OnPageStep(-1); });
  AddButton(IDC_VT_PAGE_NEXT, ui.pageNext, [this] { OnPageStep(1); });
  AddButton(IDC_VT_SUBPAGE, ui.subpage, [this] { OnSubpage(); });
  AddButton(IDC_VT_SUBPAGE_PREV, ui.subpagePrev, [this] { OnSubpageStep(-1); });
  AddButton(IDC_VT_SUBPAGE_NEXT, ui.subpageNext, [this] { OnSubpageStep(1); });
  AddButton(IDC_VT_PAGE100, ui.page100, [this] { OnPage100(); });
  m_pBack = AddButton(IDC_VT_BACK, ui.back, [this] { m_pBrowser->GoBack(); });
  m_pForward = AddButton(IDC_VT_FORWARD, ui.forward, [this] { m_pBrowser->GoForward(); });
  m_controls.Add(IDC_VT_NAVIGATE_GROUP, ui.navigate);

  AddButton(IDC_VT_COPY, ui.copy, [this] { OnPageAction(&CDVBVideoTextDlg::CopyPage); });
  AddButton(IDC_VT_SAVE, ui.save, [this] { OnPageAction(&CDVBVideoTextDlg::SavePage); });
  AddButton(IDC_VT_PRINT, ui.print, [this] { OnPageAction(&CDVBVideoTextDlg::PrintPage); });
  AddButton(IDC_VT_SAVE_ALL, ui.saveAll, [this] { OnSaveAll(); });
  AddButton(IDC_VT_SEARCH, ui.search, [this] { OnSearch(); });
  // There is no help to show; the hidden button keeps the language files' id.
  auto* help = new QPushButton("Hilfe", this);
  help->setAutoDefault(false);
  help->hide();
  AddButton(IDC_VT_HELP, help, [] {});
  m_controls.Add(IDC_VT_ACTION_GROUP, ui.action);

  // Page-link stepping for the remote control; the buttons stay hidden.
  AddButton(IDC_VT_LINK_PREV, ui.linkPrev,
            [this] { m_pBrowser->ExecScript("GotoPrevPageLink()", nullptr); });
  AddButton(IDC_VT_LINK_OPEN, ui.linkOpen,
            [this] { m_pBrowser->ExecScript("NavigateToSelectedPageLink()", nullptr); });
  AddButton(IDC_VT_LINK_NEXT, ui.linkNext,
            [this] { m_pBrowser->ExecScript("GotoNextPageLink()", nullptr); });
  AddButton(IDOK, ui.close, [this] { CancelAction(); });
  // Escape closes the window wherever its focus is: the page view keeps every key it gets.
  (void)new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { CancelAction(); });
}

// Runs the same handler as a mouse click. An unknown id or a control that is no button does
// nothing, and Qt ignores the click on a disabled button.
void CDVBVideoTextDlg::Click(UINT id) {
  if (auto* button = qobject_cast<QAbstractButton*>(m_controls.Find(id))) button->click();
}

// --- Control values ---

void CDVBVideoTextDlg::ReadControls() {
  // Handlers read before they change a member and write back: WriteControls() sets all three
  // controls, and an old copy would undo what the user has just typed or ticked.
  m_strPageText = m_pPageText->text().toStdString();
  m_bReveal = m_pReveal->isChecked() ? TRUE : FALSE;
  m_bHold = m_pHold->isChecked() ? TRUE : FALSE;
}

void CDVBVideoTextDlg::WriteControls() {
  m_pPageText->setText(QString::fromStdString(m_strPageText));
  m_pReveal->setChecked(m_bReveal != FALSE);
  m_pHold->setChecked(m_bHold != FALSE);
}

// The page text as a page key: 0x100..0x8FF in hexadecimal, else the start key.
TeletextPageKey CDVBVideoTextDlg::PageKeyOfText() const {
  unsigned long page = 0;
  // The page number goes into the upper 16 bits and leaves the lower ones for the sub-code: "1AB"
  // gives 0x01AB0000. "99" and "900" lie outside the range and give the start key.
  if (!ParseHex(m_strPageText, &page) || page < 0x100 || page > 0x8FF) return kTeletextStartKey;
  return TeletextPageKey(page) << 16;
}

std::string CDVBVideoTextDlg::PageFile(TeletextPageKey key) const {
  return CVTStoreAndProcess::PageFilePath(key, m_strFolder);
}

void CDVBVideoTextDlg::Navigate(TeletextPageKey key) {
  // Set before the browser starts, so that OnTeletextPage() on the filter's thread already
  // compares new pages with this one. The file itself is written in OnBeforeNavigate2().
  m_WantedKey = key;
  m_pBrowser->Navigate(PageFile(key), 0, "", "", "");
}

// --- Page commands ---

void CDVBVideoTextDlg::OnPage() {
  ReadControls();
  m_pDigits->setText(QString::fromStdString(m_strPageText));
  // The typed page carries no sub-code, so the store settles which key is shown. OnSubpage() names
  // its sub-code itself and goes without this step.
  Navigate(m_Store.ResolveKey(PageKeyOfText()));
}

void CDVBVideoTextDlg::OnSubpage() {
  ReadControls();
  const TeletextPageKey page = PageKeyOfText();
  WORD code = 0;
  const int index = m_pSubpages->currentIndex();
  // The field is editable: only when its text still equals the current entry does that entry's
  // code count, otherwise the text was typed.
  if (index >= 0 && m_pSubpages->currentText() == m_pSubpages->itemText(index)) {
    code = WORD(m_pSubpages->itemData(index).toUInt());
  } else {
    // A code typed into the list's field.
    unsigned long typed = 0;
    // Typed codes are read as hexadecimal: "12" gives 0x12, while "70" is above 0x64 and falls
    // back to the first entry.
    if (ParseHex(m_pSubpages->currentText().toStdString(), &typed) && typed <= 0x64)
      code = WORD(typed);
    else
      code = WORD(m_pSubpages->itemData(0).toUInt());
  }
  Navigate(page | code);
}

// >> and <<: decimal page numbers 100..899, wrapping round; hexadecimal pages are skipped.
void CDVBVideoTextDlg::OnPageStep(int step) {
  ReadControls();
  // Read as decimal although page keys are hexadecimal: after "199" comes "200", which
  // PageKeyOfText() reads as 0x200, so 0x19A to 0x1FF are passed over. "1AB" reads as 1 and leads
  // to 100 or 899.
  const int page = std::atoi(m_strPageText.c_str());
  int next;
  if (step > 0)
    next = page < 100 || page > 898 ? 100 : page + 1;
  else
    next = page < 101 || page > 899 ? 899 : page - 1;
  m_strPageText = std::to_string(next);
  // Has to precede OnPage(), which reads the page number from the field again.
  WriteControls();
  OnPage();
}

void CDVBVideoTextDlg::OnSubpageStep(int step) {
  const int count = m_pSubpages->count();
  if (count == 0) return;
  int index = m_pSubpages->currentIndex();
  // Wraps at both ends: with three entries, index 2 steps on to 0 and index 0 back to 2. Without a
  // selection (-1), forward takes the first entry and back the last.
  index = step > 0 ? (index + 1 >= count || index < 0 ? 0 : index + 1)
                   : (index <= 0 ? count - 1 : index - 1);
  // Setting the index from code does not emit activated(), so the navigation is started by hand.
  m_pSubpages->setCurrentIndex(index);
  OnSubpage();
}

void CDVBVideoTextDlg::OnPage100() {
  ReadControls();
  m_strPageText = "100";
  WriteControls();
  OnPage();
}

// The page again, with concealed text shown or hidden.
void CDVBVideoTextDlg::OnReveal() {
  ReadControls();
  const TeletextPageKey page = TeletextPageKey(std::strtoul(m_strPageText.c_str(), nullptr, 16));
  const int index = m_pSubpages->currentIndex();
  const WORD code = index >= 0 ? WORD(m_pSubpages->itemData(index).toUInt()) : 0;
  // Loads the same sub-page again; the reveal state read above takes effect when
  // OnBeforeNavigate2() renders it.
  Navigate(page << 16 | code);
}

// Copy, save and print hold the page meanwhile and give the focus back afterwards.
void CDVBVideoTextDlg::OnPageAction(void (CDVBVideoTextDlg::*action)()) {
  // A QPointer, because the action may open a dialog and the widget may be gone when it returns;
  // the pointer is null then.
  QPointer<QWidget> focus = QApplication::focusWidget();
  ReadControls();
  const BOOL hold = m_bHold;
  m_bHold = TRUE;
  // The state has to reach the check box too: WindowProc() reads hold from there, and a page
  // arriving during the action would otherwise replace the one being copied, saved or printed.
  WriteControls();
  m_pBrowser->setFocus();
  (this->*action)();
  if (focus) focus->setFocus();
  // Picks up what was typed during the action. It must come before hold is restored, since it
  // reads the box that is still ticked.
  ReadControls();
  m_bHold = hold;
  WriteControls();
}

void CDVBVideoTextDlg::CopyPage() { m_pBrowser->CopyPage(); }

void CDVBVideoTextDlg::SavePage() { m_pBrowser->SaveAs(this); }

void CDVBVideoTextDlg::PrintPage() { m_pBrowser->PrintPage(this); }

void CDVBVideoTextDlg::OnSaveAll() { m_Store.SaveAll(m_strStation, m_strFolder); }

void CDVBVideoTextDlg::OnSearch() {
  if (!m_pSearchDlg) return;
  // Handed over at each opening, as the station changes with the service.
  m_pSearchDlg->SetContext(&m_Store, m_strFolder, m_pBrowser, m_strStation);
  const QRect frame = frameGeometry();
  const int width = std::max(112, m_pSearchDlg->sizeHint().width());
  // QRect::right() is the last column inside the frame, so one more puts the search window
  // directly beside it.
  m_pSearchDlg->setGeometry(frame.right() + 1, frame.top(), width, height());
  m_pSearchDlg->show();
  m_pSearchDlg->raise();
}

// --- The sub-page list ---

void CDVBVideoTextDlg::FillSubpageList(TeletextPageKey key) {
  m_pSubpages->clear();
  // Keeps the page number and clears the sub-code, then tries each possible code in the store.
  // Entries show the code in hexadecimal and carry its value as data.
  const TeletextPageKey page = key & 0xFFFF0000u;
  for (WORD code = 0; code <= kMaxTeletextSubCode; ++code)
    if (m_Store.HasPage(page | code))
      m_pSubpages->addItem(QString::fromStdString(Hex(code)), uint(code));
  if (m_pSubpages->count() == 0) m_pSubpages->addItem("0", 0u);
  SelectSubpage(SubCodeOf(m_ShownKey.load()));
}

void CDVBVideoTextDlg::SelectSubpage(WORD code) {
  const int index = m_pSubpages->findText(QString::fromStdString(Hex(code)), Qt::MatchExactly);
  // A code that is not in the list leaves the selection alone.
  if (index >= 0) m_pSubpages->setCurrentIndex(index);
}

// --- Browser events ---

// Only the window's own page files load, each rendered the moment before it loads; anything
// else (a document of another folder, a dropped file, a script's address) is refused.
void CDVBVideoTextDlg::OnBeforeNavigate2(const std::string& url, BOOL* cancel) {
  // An address that is no file URL gives an empty path, which is refused below.
  const std::string path = QUrl(QString::fromStdString(url)).toLocalFile().toStdString();
  const TeletextPageKey key = CVTStoreAndProcess::KeyFromPageFile(path);
  // The key is read from the path and turned back into a path. Only a file of this folder with the
  // exact name of a page comes out the same; the right name in another folder does not.
  const std::string file = PageFile(key);
  if (path.empty() || path != file) {
    TraceWarning("CDVBVideoTextDlg: navigation to %.200s refused", url.c_str());
    *cancel = TRUE;
    return;
  }
  std::error_code ignored;
  // The old file goes before the new one is written. When the same page is loaded again both have
  // one name, and the other order would delete the fresh page.
  std::filesystem::remove(PageFile(m_ShownKey.load()), ignored);
  m_ShownKey = key;
  m_WantedKey = key;  // also a link of the page, back or forward
  const std::string linkPrefix = QUrl::fromLocalFile(QString::fromStdString(m_strFolder))
                                     .toString(QUrl::FullyEncoded)
                                     .toStdString();
  std::string html;
  // The page of the current search hit is rendered with the hit's range.
  if (key == m_Store.GetHitKey()) {
    if (!m_Store.RenderPage(key, html, linkPrefix, m_bReveal, m_strStation, m_Store.GetHitRange()))
      return;
  } else if (!m_Store.RenderPage(key, html, linkPrefix, m_bReveal, m_strStation)) {
    // A page the store cannot render still gets a file to load: the start page, the notice for no
    // valid page, or the notice that this page is not available.
    if (key == kTeletextStartKey)
      html = m_Store.RenderStartPage(m_strStation);
    else if (key == kNoTeletextPage)
      html = m_Store.RenderNoValidPage(m_strStation);
    else
      html = m_Store.RenderNotAvailablePage(key, m_strStation);
  }
  if (!CVTStoreAndProcess::WriteTextFile(html, file))
    TraceErr("CDVBVideoTextDlg: cannot write %s", file.c_str());
}

void CDVBVideoTextDlg::OnNavigateComplete2(const std::string& url) {
  const std::string path = QUrl(QString::fromStdString(url)).toLocalFile().toStdString();
  const TeletextPageKey key = CVTStoreAndProcess::KeyFromPageFile(path);
  FillSubpageList(key);
  // WriteControls() below sets reveal and hold too, so their present state is fetched before the
  // page text is replaced.
  ReadControls();
  m_strPageText = Hex(PageNumberOf(key));
  SelectSubpage(SubCodeOf(key));
  // The page field is rewritten only when the page number changes, so that rotating sub-pages
  // do not overwrite what the user is typing.
  if (m_strPageText != m_strShownPageText) {
    m_strShownPageText = m_strPageText;
    WriteControls();
  }
}

void CDVBVideoTextDlg::OnCommandStateChange(int command, BOOL enable) {
  if (command == platform::BrowserView::kCommandForward) m_pForward->setEnabled(enable != FALSE);
  if (command == platform::BrowserView::kCommandBack) m_pBack->setEnabled(enable != FALSE);
}

// --- Pages from the filter ---

void CDVBVideoTextDlg::OnTeletextPage(const BYTE* record, WORD length) {
  // Runs on the filter's thread, so it works only on the store, atomic members and posted events;
  // widgets belong to the GUI thread. A record that yields no page key ends here without an
  // update.
  const TeletextPageKey key = m_Store.AddPage(record, length);
  if (key == kNoTeletextPage) return;
  const UINT message = UpdateMessage();
  PostUpdate(this, message, UPDATE_PAGE_NUMBER, key);
  // The counter is a byte and goes from 255 back to 0. The clock text is refreshed only at every
  // kClockEveryPages-th page.
  if (BYTE(++m_nPageCount) % kClockEveryPages == 0) PostUpdate(this, message, UPDATE_CLOCK, 0);
  // Only the page numbers are compared: with 0x01000001 on show, an arriving 0x01000002 also
  // counts, and so rotating sub-pages follow one another.
  if (PageNumberOf(key) == PageNumberOf(m_WantedKey.load()))
    PostUpdate(this, message, UPDATE_SHOWN_PAGE, key);
}

bool CDVBVideoTextDlg::event(QEvent* event) {
  // Comes before the first look at the event, as the counterpart of HandOver() in PostUpdate().
  platform::TakeOver(event);
  if (event->type() == UpdateEvent::Type()) {
    auto* update = static_cast<UpdateEvent*>(event);
    WindowProc(update->m_message, update->m_wParam, update->m_lParam);
    return true;
  }
  return QDialog::event(event);
}

int64_t CDVBVideoTextDlg::WindowProc(UINT message, uint64_t wParam, int64_t lParam) {
  // Events posted before the window was destroyed can still be in the queue and are dropped here.
  if (message != UpdateMessage() || m_bDestroyed) return 0;
  const TeletextPageKey key = TeletextPageKey(lParam);
  if (wParam == UPDATE_SHOWN_PAGE) {
    // Posted before the user asked for another page: that page stays.
    if (PageNumberOf(key) != PageNumberOf(m_WantedKey.load())) return 0;
    ReadControls();
    // On hold the shown page stays, but the list still gains the sub-page that has just arrived.
    if (m_bHold)
      FillSubpageList(key);
    else
      Navigate(key);
  } else if (wParam == UPDATE_CLOCK) {
    std::string clock;
    m_Store.GetClockText(clock);
    m_pClock->setText(QString::fromStdString(clock));
  } else if (wParam == UPDATE_PAGE_NUMBER) {
    std::string number;
    // Page 0x1AB shows as "1ab"; a shorter number is padded with blanks to three places.
    si::AppendFormat(number, "%3x", unsigned(PageNumberOf(key)));
    m_pLastPage->setText(QString::fromStdString(number));
  }
  return 0;
}

QImage CDVBVideoTextDlg::PrintWindow() {
  TraceMsg("+OSD+ TeleText begin!");
  QImage image = m_pBrowser->GrabPage();
  TraceMsg("+OSD+ TeleText ready!");
  return image;
}

// --- Commands of the remote control ---

void CDVBVideoTextDlg::OnIRCommand(UINT command) {
  // Collects three digits: 1, 5, 0 show "1--", "15-" and "150", and the third opens the page. The
  // next digit after a full entry starts a new one.
  if (command >= CMD_0 && command <= CMD_9) {
    const char digit = char('0' + (command - CMD_0));
    if (m_strDigitEntry.empty() || m_strDigitEntry.size() == 3) {
      // A 0 or 9 in first place is ignored and leaves the earlier entry as it is.
      if (digit < '1' || digit > '8') return;  // magazines 1..8
      m_strDigitEntry = std::string(1, digit);
      m_pDigits->setText(QString::fromStdString(m_strDigitEntry + "--"));
    } else if (m_strDigitEntry.size() == 1) {
      m_strDigitEntry += digit;
      m_pDigits->setText(QString::fromStdString(m_strDigitEntry + "-"));
    } else {
      m_strDigitEntry += digit;
      m_pDigits->setText(QString::fromStdString(m_strDigitEntry));
      // OnPage() takes its number from this field, so the entry has to be put there first.
      m_pPageText->setText(QString::fromStdString(m_strDigitEntry));
      OnPage();
    }
  } else if (command == CMD_MINIMIZEDLG) {
    if (isMinimized())
      showNormal();
    else
      showMinimized();
  } else if (command == CMD_OK || command == CMD_CANCEL) {
    CancelAction();
  }
}

// --- Closing ---

// The main window closes and deletes the window (CMD_TELETEXT_OFF), after it stopped the pages.
void CDVBVideoTextDlg::CancelAction() {
  m_bClosing = true;
  HandKeysToFrameFromNowOn(this);
  IMainFrame* frame = m_services.GetMainWnd();
  // The window is not deleted here, as this may run inside one of its own event handlers. Only if
  // the message cannot be posted does the window close itself below.
  if (frame && glbSettings && frame->PostFrameMessage(glbSettings->m_uMsgExecCmd, CMD_TELETEXT_OFF, 0)) return;
  TraceErr("CDVBVideoTextDlg: no main window to close the teletext window");
  CloseDialog();
}

// QDialog's own accept() and reject() would just hide the window while the pages kept coming, so
// both take the common way out.
void CDVBVideoTextDlg::accept() { CancelAction(); }

// Enter in the page or sub-page field shows that page; anywhere else it closes the window.
void CDVBVideoTextDlg::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  QWidget* focus = focusWidget();
  if (enter && focus &&
      (focus == m_pPageText || focus == m_pSubpages || m_pSubpages->isAncestorOf(focus))) {
    // The field's returnPressed() has already opened the page. Passed on to QDialog, the key would
    // also press the default button.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CDVBVideoTextDlg::reject() { CancelAction(); }

void CDVBVideoTextDlg::closeEvent(QCloseEvent* event) {
  // Qt must not close the window by itself; it stays until the main window acts on the request.
  // Once it is destroyed, no further request goes out.
  event->ignore();
  if (!m_bDestroyed) CancelAction();
}

void CDVBVideoTextDlg::CloseDialog() {
  // The pages stop first. The search window follows, as it was given pointers to this window's
  // store and browser.
  StopAllTeletext(m_services);
  if (m_pSearchDlg) {
    m_pSearchDlg->hide();
    delete m_pSearchDlg.data();
  }
  DestroyWindow();
}

void CDVBVideoTextDlg::DestroyWindow() {
  if (m_bDestroyed) return;
  // Set before the work, so that a second call, such as the destructor's after CloseDialog(),
  // returns at once and queued updates are ignored.
  m_bDestroyed = true;
  HandKeysToFrameFromNowOn(this);
  StopAllTeletext(m_services);
  // The browser is null and the folder empty when Create() never ran, hence the two tests.
  if (m_pBrowser) m_pBrowser->Stop();
  if (!m_strFolder.empty()) {
    std::error_code ignored;
    std::filesystem::remove(PageFile(m_ShownKey.load()), ignored);
  }
  hide();
}

// Three cases: the first service is only noted and keeps the pages already stored, the same
// service again renews just the title, and another service empties the store and returns to the
// start page. An empty key leaves the window in the first state, so the next call counts as the
// first again.
void CDVBVideoTextDlg::OnServiceChange(const char* key, const char* title) {
  const std::string service = key ? key : "";
  const bool first = m_strServiceKey.empty();
  m_strStation = title ? title : "";
  if (first || service == m_strServiceKey) {
    m_strServiceKey = service;
    return;
  }
  m_strServiceKey = service;
  // The store is emptied before the navigation, which renders from it; otherwise pages of the old
  // service could still be found.
  m_Store.RemoveAll();
  m_ShownKey = kTeletextStartKey;
  m_WantedKey = kTeletextStartKey;
  m_pSubpages->clear();
  m_pSubpages->addItem("0", 0u);
  m_pSubpages->setCurrentIndex(0);
  Navigate(kTeletextStartKey);
}
