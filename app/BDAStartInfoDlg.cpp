/*
 * Shows the progress of the program start and, on trouble, turns the same window into an error or
 * warning box. The constructor builds all widgets with the error parts hidden; Create then
 * localises them, sets the window flags and starts the timer, but leaves showing the window to the
 * caller. From there the caller ticks rows, adds error text and ends with ShowError or
 * ShowWarning, which swap the logo and progress bar for the error box and buttons. The buttons
 * only set flags and close nothing, so the caller has to read them and act.
 */
#include "app/BDAStartInfoDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "foundation/ui/CfgPrompt.h"
#include "platform/core/Path.h"
#include "platform/ui/ToolTipControl.h"
#include "resources/lang/TelvanaResource.h"
#include "resources/pictures/Pictures.h"
#include "settings/BDASettings.h"
#include "settings/pages/PageControls.h"

namespace {

// The order here is the order of the rows from top to bottom; each id is also the key by which
// SetStepText and CheckStep find the row.
constexpr UINT kSteps[] = {IDC_START_STEP_DX,     IDC_START_STEP_FILTER, IDC_START_STEP_SETTINGS,
                           IDC_START_STEP_DEVICE, IDC_START_STEP_DRIVER, IDC_START_STEP_GRAPH};
constexpr UINT kLogoPicture = 201;
constexpr QSize kLogoSize{128, 32};
// Limit for one call of AddErrorText, not for the whole content of the box.
constexpr int kMaxErrorText = 1024;

}  // namespace

CBDAStartInfoDlg::CBDAStartInfoDlg() : QDialog(nullptr), m_controls(this) {
  auto* steps = new QGroupBox(this);
  auto* stepLayout = new QVBoxLayout(steps);
  for (UINT id : kSteps) {
    auto* row = new QCheckBox("...", steps);
    // The rows only report; the user does not tick them.
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Ignoring the mouse is not enough: with the focus, a row could still be ticked by the space
    // bar.
    row->setFocusPolicy(Qt::NoFocus);
    stepLayout->addWidget(row);
    m_controls.Add(id, row);
  }
  m_pErrorLabel = new QLabel("Error", this);
  m_pErrorLabel->hide();
  m_pErrorBox = new QPlainTextEdit(this);
  m_pErrorBox->setReadOnly(true);
  m_pErrorBox->setMinimumHeight(80);
  m_pErrorBox->hide();
  m_pLogo = new QLabel(this);
  m_pLogo->setFixedSize(kLogoSize);
  // The logo is drawn for the window bar's dark background.
  m_pLogo->setAutoFillBackground(true);
  QPalette palette = m_pLogo->palette();
  // The settings object may not exist this early in the start, so a fixed colour stands in for it.
  palette.setColor(QPalette::Window,
                   ColorFromRef(glbSettings ? DWORD(glbSettings->ColorColorBar) : 0x581C0E));
  m_pLogo->setPalette(palette);
  m_pProgress = new QProgressBar(this);
  // One unit per timer tick: 10 ticks of 500 ms fill the bar in five seconds.
  m_pProgress->setRange(0, kTicks);
  m_pProgress->setTextVisible(false);
  m_pContinue = new QPushButton("Continue >>", this);
  m_pExit = new QPushButton("Exit", this);
  m_pContinue->hide();
  m_pExit->hide();
  // The flag is set and never cleared in this class; whoever wants to wait for a second click must
  // reset it.
  connect(m_pContinue, &QPushButton::clicked, this, [this] { m_bContinueRequest = 1; });
  connect(m_pExit, &QPushButton::clicked, this, [this] { m_bExitRequest = 1; });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_pLogo);
  buttons->addStretch(1);
  buttons->addWidget(m_pContinue);
  buttons->addWidget(m_pExit);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(steps);
  layout->addWidget(m_pErrorLabel);
  layout->addWidget(m_pErrorBox);
  layout->addWidget(m_pProgress);
  layout->addLayout(buttons);
  setMinimumWidth(320);

  m_controls.Add(IDC_START_STEPS, steps);
  m_controls.Add(IDC_START_ERROR_LABEL, m_pErrorLabel);
  m_controls.Add(IDC_START_ERROR_BOX, m_pErrorBox);
  m_controls.Add(IDC_START_LOGO, m_pLogo);
  m_controls.Add(IDC_START_PROGRESS, m_pProgress);
  m_controls.Add(IDC_START_CONTINUE, m_pContinue);
  m_controls.Add(IDC_START_EXIT, m_pExit);

  m_pTimer = new QTimer(this);
  m_pTimer->setInterval(kTickMs);
  connect(m_pTimer, &QTimer::timeout, this, &CBDAStartInfoDlg::OnTimer);
}

CBDAStartInfoDlg::~CBDAStartInfoDlg() = default;

// Call it once, before the window is shown: changing the window flags hides a visible window, and
// each call adds another tooltip control.
BOOL CBDAStartInfoDlg::Create() {
  auto* toolTips = new platform::ToolTipControl;
  // The dialog becomes the owner and deletes the control with itself.
  toolTips->setParent(this);
  SetToolTipColor(this);
  (void)glbLangMaster.LocalizeDialog("DLG_IDD_STARTINFO", &m_controls, toolTips);
  // No caption and no sizing frame; above every other window while the start runs.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  m_nTickCounter = 0;
  m_pProgress->setValue(m_nTickCounter);
  m_pTimer->start();
  LoadLogo();
  // Comes after the texts and the logo are in place, since both can change the size needed.
  adjustSize();
  return TRUE;
}

void CBDAStartInfoDlg::LoadLogo() {
  const std::string file = platform::JoinPath(
      glbSettings ? glbSettings->GetProgramFolder() : std::string(), "Logo2.ico");
  QImage picture;
  if (platform::IsFile(file)) {
    QImageReader reader(QString::fromStdString(file));
    // Scales to exactly 128 by 32 while reading, without regard to the picture's own proportions.
    reader.setScaledSize(kLogoSize);
    picture = reader.read();
  } else {
    TraceErr("Logo: %s not found!", file.c_str());
  }
  // Catches both a missing file and one that cannot be decoded, so the label is given the built-in
  // picture in either case.
  if (picture.isNull()) {
    m_pLogo->setPixmap(LoadPicture(kLogoPicture).pixmap(kLogoSize));
    return;
  }
  m_pLogo->setPixmap(QPixmap::fromImage(picture));
}

void CBDAStartInfoDlg::SetStepText(UINT id, const std::string& text) {
  if (m_controls.Find(id)) (void)m_controls.SetControlText(id, text);
}

void CBDAStartInfoDlg::CheckStep(UINT id) {
  // The cast gives null for an unknown id as well as for a control that is no check box, such as
  // the logo; both are ignored.
  if (auto* row = dynamic_cast<QCheckBox*>(m_controls.Find(id))) row->setChecked(true);
}

BOOL CBDAStartInfoDlg::IsStepChecked(UINT id) const {
  auto* row = dynamic_cast<QCheckBox*>(m_controls.Find(id));
  return row && row->isChecked() ? TRUE : FALSE;
}

// Reads the box back, appends to that and sets the whole text again. Every piece ends with a line
// feed, so a break added before the next text shows as an empty line: "A;B" gives lines A and B,
// and "C" added with lineBreak leaves one empty line between B and C.
void CBDAStartInfoDlg::AddErrorText(const char* text, BOOL lineBreak) {
  if (!text) {
    m_pErrorBox->clear();
    return;
  }
  m_pErrorBox->show();
  std::string content = m_pErrorBox->toPlainText().toStdString();
  // The length is bounded first, so no more than 1024 bytes are read even from a longer text.
  const std::string added(text, strnlen(text, kMaxErrorText));
  // The break separates texts; the first one starts at the top.
  if (!added.empty() && lineBreak && !content.empty()) content += "\n";
  // The first piece ends at the first ";", each further one at the next carriage return.
  size_t start = 0;
  char separator = ';';
  while (start < added.size()) {
    size_t end = added.find(separator, start);
    // Without a further separator the rest of the text is the last piece. A text with no ";" at
    // all is therefore taken whole, and a separator at the very end adds no empty piece.
    if (end == std::string::npos) end = added.size();
    content += added.substr(start, end - start) + "\n";
    start = end + 1;
    separator = '\r';
  }
  m_pErrorBox->setPlainText(QString::fromStdString(content));
}

std::string CBDAStartInfoDlg::GetErrorText() const {
  return m_pErrorBox->toPlainText().toStdString();
}

void CBDAStartInfoDlg::ShowError() { ShowOutcome(false); }

void CBDAStartInfoDlg::ShowWarning() { ShowOutcome(true); }

// Does not fill the error box; the text comes from AddErrorText, before or after this call.
void CBDAStartInfoDlg::ShowOutcome(bool canContinue) {
  m_pLogo->hide();
  m_pProgress->hide();
  m_pExit->show();
  m_pContinue->setVisible(canContinue);
  if (!canContinue) m_pErrorLabel->show();
  m_pErrorBox->show();
  StopTimer();
  CfgBeep();
  // The window has to be fitted again because parts were hidden and others shown above.
  adjustSize();
}

void CBDAStartInfoDlg::OnTimer() {
  ++m_nTickCounter;
  if (m_nTickCounter > kTicks) {
    StopTimer();
    return;
  }
  m_pProgress->setValue(std::min(m_nTickCounter, kTicks));
}

BOOL CBDAStartInfoDlg::IsTimerRunning() const { return m_pTimer->isActive() ? TRUE : FALSE; }

void CBDAStartInfoDlg::StopTimer() { m_pTimer->stop(); }

void CBDAStartInfoDlg::mousePressEvent(QMouseEvent* event) {
  // Dragged by its body: the window has no caption to hold.
  if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
  QDialog::mousePressEvent(event);
}
