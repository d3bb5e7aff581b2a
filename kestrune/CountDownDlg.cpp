/*
 * Shows a modal warning that counts down to a deadline and reports whether the time ran out.
 * DoModal prepares the texts, fixes the deadline and starts the timer before the event loop runs;
 * each tick then compares the tick clock with the deadline. The timer only paces the display, so
 * ticks that come late or get lost do not lengthen the count-down.
 */
#include "kestrune/CountDownDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "foundation/LangFormat.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "platform/threads/TickClock.h"
#include "resources/lang/KestruneResource.h"

namespace {

struct OptionText {
  int option;
  const char* key;
  UINT id;
};

constexpr OptionText kOptionTexts[] = {
    {2, "IDS_CMD_STANDBY", IDS_CMD_STANDBY},
    {3, "IDS_CMD_SHUTDOWN", IDS_CMD_SHUTDOWN},
    {4, "IDS_CMD_HYBERNATE", IDS_CMD_HYBERNATE},
};

const OptionText* FindOption(int option) {
  for (const OptionText& t : kOptionTexts)
    if (t.option == option) return &t;
  return nullptr;
}

// The program's own text of the id: the format a translation must match.
std::string BuiltInText(UINT id) {
  // A linear search of the program's own table; an id not found there yields a bare number format,
  // so a count-down line can still show its seconds.
  for (const LangStringResource& s : KestruneStringTable())
    if (s.id == id) return s.text;
  return "%d";
}

// Without its language files (no symbol map) the language gives nothing; the dialog still
// needs its caption and button.
std::string Localized(const char* key, UINT id) {
  std::string text = glbLangMaster.LocalizeString(key);
  return text.empty() ? BuiltInText(id) : text;
}

}  // namespace

CCountDownDlg::CCountDownDlg(int option, QWidget* parent)
    : QDialog(parent), m_nOption(option), m_controls(this) {
  setWindowFlag(Qt::WindowStaysOnTopHint);  // no main window: it must not hide behind others
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  m_pText = new QLabel(this);
  m_pText->setWordWrap(true);
  m_pText->setMinimumWidth(300);
  m_pCancel = new QPushButton(this);
  // As the default button it also takes Enter, so that key cancels and cannot confirm the action
  // early.
  m_pCancel->setDefault(true);
  connect(m_pCancel, &QPushButton::clicked, this, [this] { reject(); });

  auto* line = new QHBoxLayout;
  line->addWidget(icon, 0, Qt::AlignTop);
  line->addWidget(m_pText, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_pCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(line);
  layout->addLayout(buttons);

  m_controls.Add(IDC_COUNTDOWN_TEXT, m_pText);
  m_controls.Add(IDCANCEL, m_pCancel);
  m_timer.setInterval(TIMER_PERIOD_MS);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

void CCountDownDlg::OnInitDialog() {
  m_controls.SetControlText(IDCANCEL, Localized("IDS_CANCEL", IDS_CANCEL));
  m_controls.SetCaption(Localized("IDS_APPNAME", IDS_APPNAME));
  const OptionText* text = FindOption(m_nOption);
  // The built-in text is kept beside the translation because FormatLangText is given it too, each
  // time the line is drawn. An unknown option leaves just the number.
  m_strBuiltInFormat = text ? BuiltInText(text->id) : "%d";
  m_strFormat = text ? Localized(text->key, text->id) : m_strBuiltInFormat;
  // A translation comes from a language file and is used as a format with one integer argument, so
  // its placeholders are checked before the first use.
  if (!IsFormatOf(m_strFormat, "d")) {
    TraceErr("CCountDownDlg: \"%s\" is no count-down text, the built-in one is used",
             m_strFormat.c_str());
    m_strFormat = m_strBuiltInFormat;
  }
  const uint32_t now = platform::TickCount();
  // The sum may wrap past 32 bits: from 4294967280 it becomes 29984. SecondsLeft subtracts modulo
  // 2^32 and still gets 30000.
  m_dwDeadline = now + COUNT_DOWN_MS;
  ShowSecondsLeft(now);
  m_timer.start();
}

void CCountDownDlg::OnTimer() {
  if (!m_timer.isActive()) return;
  const uint32_t now = platform::TickCount();
  if (platform::TickReached(now, m_dwDeadline)) {
    m_timer.stop();
    accept();
  }
  ShowSecondsLeft(now);
}

// QDialog's accept and reject both end here, so one override stops the timer for every result.
void CCountDownDlg::done(int result) {
  m_timer.stop();
  QDialog::done(result);
}

int CCountDownDlg::DoModal() {
  OnInitDialog();
  return exec();
}

int CCountDownDlg::SecondsLeft(uint32_t now) const {
  const int32_t left = static_cast<int32_t>(m_dwDeadline - now);
  // Adding 999 rounds up: 29001 ms shows 30, 1000 ms shows 1 and 1 ms still shows 1. Thus 0
  // appears only once the deadline is reached.
  return left <= 0 ? 0 : (left + 999) / 1000;
}

void CCountDownDlg::ShowSecondsLeft(uint32_t now) {
  m_controls.SetControlText(
      IDC_COUNTDOWN_TEXT,
      FormatLangText(m_strFormat, "d", m_strBuiltInFormat.c_str(), SecondsLeft(now)));
}
