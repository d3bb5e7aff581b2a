// The job dialog's controls, their start values and the channel list.
#include "scheduler/TaskDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/LangMaster.h"
#include "resources/lang/TelvanaResource.h"
#include "scheduler/TaskDlg_p.h"
#include "scheduler/TaskSummary.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"
#include "ui/ComboBoxSuper.h"
#include "ui/WinXPButton.h"
#include "foundation/ui/CfgPrompt.h"
#include "settings/pages/PageControls.h"

namespace {

// Numbers of the hidden tree roots that FillChannelList passes to GetHiddenRoot, one for each kind
// of channel.
constexpr int kDigitalRoot = 1;
constexpr int kAnalogRoot = 2;
constexpr int kNetworkRoot = 5;
// Entry colours, 0x00BBGGRR.
constexpr DWORD kDigitalColor = 0x000000;
// Read as blue E1, green 73, red 4E, which gives a light blue; taken as RGB it would come out
// orange.
constexpr DWORD kAnalogColor = 0xE1734E;
constexpr DWORD kNetworkColor = 0x800000;
constexpr DWORD kGuideUpdateColor = 0x4CD402;
constexpr DWORD kInputColor = 0x2121FF;

// The filter buttons: id, pictures while the filter is on (normal, pressed), shown.
struct FilterButton {
  UINT id;
  UINT normal, pressed;
  bool visible;
};
// The row number is the filter number: BuildFilterBar passes it to OnFilter, and ShowFilterState
// uses it for both m_filters and the button. The rows must therefore stay in the order in which
// the constructor fills m_filters. A button that is not shown is still created, and its flag from
// the settings still shapes the channel list.
const FilterButton kFilterButtons[CTaskDlg::FILTER_COUNT] = {
    {IDC_TASK_TV, 304, 305, true},      {IDC_TASK_RADIO, 302, 303, true},
    {IDC_TASK_HEART, 370, 371, true},   {IDC_TASK_KEY, 300, 301, true},
    {IDC_TASK_ANALOG, 361, 362, true},  {IDC_TASK_NETWORK, 433, 432, false},
    {IDC_TASK_LNB1, 3045, 3044, false}, {IDC_TASK_LNB2, 3047, 3046, false},
    {IDC_TASK_LNB3, 3049, 3048, false}, {IDC_TASK_LNB4, 3051, 3050, false}};

// Monday comes first and Sunday last, the same day index that WeekdayBit takes.
const UINT kDayIds[7] = {IDC_TASK_MONDAY,   IDC_TASK_TUESDAY, IDC_TASK_WEDNESDAY,
                         IDC_TASK_THURSDAY, IDC_TASK_FRIDAY,  IDC_TASK_SATURDAY,
                         IDC_TASK_SUNDAY};

std::string Text(const char* key) { return glbLangMaster.LocalizeString(key); }
QString QText(const char* key) { return QString::fromStdString(Text(key)); }

// The pointer is loaded afresh on each call and can be null, so callers test it before use.
IBDATreeView* Tree(CProgramServices& services) { return services.m_pTreeView.load(); }

// The label starts empty. Registering it under its id lets LocalizeDialog reach it through the
// control table.
QLabel* Label(QWidget* parent, platform::ControlTable& controls, UINT id) {
  auto* label = new QLabel(parent);
  controls.Add(id, label);
  return label;
}

QSpinBox* Minutes(QWidget* parent) {
  auto* spin = new QSpinBox(parent);
  spin->setRange(0, 60);
  spin->setSingleStep(1);
  spin->setWrapping(true);  // a step past 60 gives 0, one below 0 gives 60
  return spin;
}

}  // namespace

// One static object serves every dialog in the process, so its address stays valid and callers
// must not delete it. FillChannelList sets its name each time it builds the list.
ITreeItem* GuideUpdateChannel() {
  static CGuideUpdateChannel channel;
  return &channel;
}

// Day 0 is Monday and day 6 Sunday. The shift binds tighter than the conditional, so day 2 gives
// TASK_MONDAY << 2, while Sunday has a bit of its own outside that run.
WORD WeekdayBit(int day) { return static_cast<WORD>(day == 6 ? TASK_SUNDAY : TASK_MONDAY << day); }

// The filters are taken from the settings first, because OnInitDialog builds the channel list from
// them. BuildControls must come before OnInitDialog, which writes into the widgets it creates. The
// item and the check list are kept as bare pointers, so both must stay valid while the dialog uses
// them.
CTaskDlg::CTaskDlg(CProgramServices& services, QWidget* parent, int mode, CTaskItem* item,
                   const CTaskScheduler* checkList)
    : QDialog(parent), m_services(services), m_nMode(mode), m_pItem(item), m_pCheckList(checkList), m_controls(this) {
  if (glbSettings) {
    const CBDASettings& s = *glbSettings;
    m_filters = {s.ShowTV,       s.ShowRadio,    s.ShowHeart,    s.ShowKey,
                 s.ShowAnalogTV, s.ShowNetwork,  s.ShowLNB1,     s.ShowLNB2,
                 s.ShowLNB3,     s.ShowLNB4};
  }
  BuildControls();
  OnInitDialog();
}

// Only creates, registers and connects the widgets; their texts and start values follow in
// OnInitDialog. Each Build method returns one block, and the order of the calls here is the order
// from top to bottom.
void CTaskDlg::BuildControls() {
  setWindowTitle("Plan a recording");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildFilterBar());
  layout->addWidget(BuildTimeGroup());
  layout->addWidget(BuildRecordGroup());
  auto* row = new QHBoxLayout;
  row->addWidget(BuildOffsetGroup());
  row->addWidget(BuildAccountGroup());
  layout->addLayout(row);
  layout->addWidget(BuildButtons());
}

QWidget* CTaskDlg::BuildFilterBar() {
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(Label(bar, m_controls, IDC_TASK_CHANNEL_LABEL));
  m_pChannel = new CComboBoxSuper(bar);
  m_pChannel->SetColumnCount(1);
  m_pChannel->SetColumnWidth(0, 100);
  m_pChannel->setMinimumWidth(220);
  m_controls.Add(IDC_TASK_CHANNEL, m_pChannel);
  // activated fires only when the user picks an entry, not on setCurrentIndex. Code that changes
  // the channel itself has to call OnNameSourceChanged, as OnFilter does.
  connect(m_pChannel, &QComboBox::activated, this, [this] { OnNameSourceChanged(); });
  row->addWidget(m_pChannel, 1);
  for (int i = 0; i < FILTER_COUNT; ++i) {
    auto* button = new CWinXPButton(bar);
    button->setFixedSize(28, 28);
    button->SetDrawBorder(TRUE);
    m_pFilterButtons[size_t(i)] = button;
    m_controls.Add(kFilterButtons[i].id, button);
    // The index is captured by value, since the loop variable has moved on and is gone by the time
    // of a click.
    connect(button, &QAbstractButton::clicked, this, [this, i] { OnFilter(i); });
    row->addWidget(button);
  }
  return bar;
}

QWidget* CTaskDlg::BuildTimeGroup() {
  auto* group = new QGroupBox(this);
  m_controls.Add(IDC_TASK_TIME_GROUP, group);
  auto* grid = new QGridLayout(group);
  m_pDate = new QDateEdit(group);
  m_pDate->setCalendarPopup(true);
  m_pDate->setDisplayFormat("dd.MM.yyyy");
  // Room for the whole date beside the calendar button.
  m_pDate->setMinimumWidth(m_pDate->fontMetrics().horizontalAdvance("88.88.8888") + 48);
  m_pStart = new QTimeEdit(group);
  m_pStart->setDisplayFormat("HH:mm");
  m_pEnd = new QTimeEdit(group);
  m_pEnd->setDisplayFormat("HH:mm");
  m_controls.Add(IDC_TASK_DATE, m_pDate);
  m_controls.Add(IDC_TASK_START, m_pStart);
  m_controls.Add(IDC_TASK_END, m_pEnd);
  // Unlike activated, dateChanged and timeChanged also fire when code sets a new value, so filling
  // the dialog reaches this handler too. OnInitDialog raises m_bFilling around that phase.
  connect(m_pDate, &QDateEdit::dateChanged, this, [this] { OnNameSourceChanged(); });
  connect(m_pStart, &QTimeEdit::timeChanged, this, [this] { OnNameSourceChanged(); });
  grid->addWidget(Label(group, m_controls, IDC_TASK_DATE_LABEL), 0, 0);
  grid->addWidget(m_pDate, 0, 1);
  grid->addWidget(Label(group, m_controls, IDC_TASK_START_LABEL), 0, 2);
  grid->addWidget(m_pStart, 0, 3);
  grid->addWidget(Label(group, m_controls, IDC_TASK_END_LABEL), 0, 4);
  grid->addWidget(m_pEnd, 0, 5);

  m_pRecurrence = new QComboBox(group);
  m_controls.Add(IDC_TASK_RECURRENCE, m_pRecurrence);
  connect(m_pRecurrence, &QComboBox::activated, this, [this] { OnRecurrenceChanged(); });
  grid->addWidget(Label(group, m_controls, IDC_TASK_RECURRENCE_LABEL), 1, 0);
  grid->addWidget(m_pRecurrence, 1, 1);
  auto* days = new QHBoxLayout;
  for (size_t day = 0; day < 7; ++day) {
    m_pDays[day] = new QCheckBox(group);
    m_controls.Add(kDayIds[day], m_pDays[day]);
    days->addWidget(m_pDays[day]);
  }
  days->addStretch(1);
  // The day boxes take columns 2 to 5 of the second row, below the start and end fields.
  grid->addLayout(days, 1, 2, 1, 4);
  return group;
}

QWidget* CTaskDlg::BuildRecordGroup() {
  auto* group = new QGroupBox(this);
  m_controls.Add(IDC_TASK_RECORD_GROUP, group);
  auto* grid = new QGridLayout(group);
  m_pFileLabel = Label(group, m_controls, IDC_TASK_FILE_LABEL);
  m_pFile = new QLineEdit(group);
  m_pFile->setMinimumWidth(380);
  m_controls.Add(IDC_TASK_FILE, m_pFile);
  auto* browse = new QPushButton(group);
  browse->setFixedWidth(32);
  m_controls.Add(IDC_TASK_BROWSE, browse);
  connect(browse, &QPushButton::clicked, this, &CTaskDlg::OnBrowse);
  grid->addWidget(m_pFileLabel, 0, 0);
  grid->addWidget(m_pFile, 0, 1, 1, 4);
  grid->addWidget(browse, 0, 5);

  m_pFormat = new QComboBox(group);
  m_pFileOption = new QComboBox(group);
  m_pAfter = new QComboBox(group);
  m_controls.Add(IDC_TASK_FORMAT, m_pFormat);
  m_controls.Add(IDC_TASK_FILE_OPTION, m_pFileOption);
  m_controls.Add(IDC_TASK_AFTER, m_pAfter);
  connect(m_pFormat, &QComboBox::activated, this, [this] { OnNameSourceChanged(); });
  grid->addWidget(Label(group, m_controls, IDC_TASK_FORMAT_LABEL), 1, 0);
  grid->addWidget(m_pFormat, 1, 1);
  grid->addWidget(Label(group, m_controls, IDC_TASK_FILE_OPTION_LABEL), 1, 2);
  grid->addWidget(m_pFileOption, 1, 3);
  grid->addWidget(Label(group, m_controls, IDC_TASK_AFTER_LABEL), 2, 0);
  grid->addWidget(m_pAfter, 2, 1);
  return group;
}

QWidget* CTaskDlg::BuildOffsetGroup() {
  auto* group = new QGroupBox(this);
  m_controls.Add(IDC_TASK_OFFSET_GROUP, group);
  auto* grid = new QGridLayout(group);
  m_pChangeOffsets = new QCheckBox(group);
  m_controls.Add(IDC_TASK_CHANGE_OFFSETS, m_pChangeOffsets);
  // toggled fires only on a change. The box starts unchecked, so OnInitDialog calls
  // OnChangeOffsets once itself to grey out the fields.
  connect(m_pChangeOffsets, &QCheckBox::toggled, this, [this] { OnChangeOffsets(); });
  m_pLeadLabel = Label(group, m_controls, IDC_TASK_LEAD_LABEL);
  m_pFollowLabel = Label(group, m_controls, IDC_TASK_FOLLOW_LABEL);
  m_pLead = Minutes(group);
  m_pFollow = Minutes(group);
  // The number field and its arrows are one control here; both ids name it.
  m_controls.Add(IDC_TASK_LEAD, m_pLead);
  m_controls.Add(IDC_TASK_LEAD_SPIN, m_pLead);
  m_controls.Add(IDC_TASK_FOLLOW, m_pFollow);
  m_controls.Add(IDC_TASK_FOLLOW_SPIN, m_pFollow);
  grid->addWidget(m_pChangeOffsets, 0, 0, 1, 2);
  grid->addWidget(m_pLeadLabel, 1, 0);
  grid->addWidget(m_pLead, 1, 1);
  grid->addWidget(m_pFollowLabel, 2, 0);
  grid->addWidget(m_pFollow, 2, 1);
  return group;
}

QWidget* CTaskDlg::BuildAccountGroup() {
  auto* group = new QGroupBox(this);
  m_controls.Add(IDC_TASK_ACCOUNT_GROUP, group);
  auto* grid = new QGridLayout(group);
  m_pAccount = new QLineEdit(group);
  m_pPassword = new QLineEdit(group);
  // Jobs run as the user and carry no password: the field only shows that none is kept.
  m_pPassword->setEchoMode(QLineEdit::Password);
  m_pPassword->setEnabled(false);
  m_pSavePassword = new QCheckBox(group);
  m_controls.Add(IDC_TASK_ACCOUNT, m_pAccount);
  m_controls.Add(IDC_TASK_PASSWORD, m_pPassword);
  m_controls.Add(IDC_TASK_SAVE_PASSWORD, m_pSavePassword);
  grid->addWidget(Label(group, m_controls, IDC_TASK_ACCOUNT_LABEL), 0, 0);
  grid->addWidget(m_pAccount, 0, 1);
  grid->addWidget(Label(group, m_controls, IDC_TASK_PASSWORD_LABEL), 1, 0);
  grid->addWidget(m_pPassword, 1, 1);
  grid->addWidget(m_pSavePassword, 2, 0, 1, 2);
  return group;
}

QWidget* CTaskDlg::BuildButtons() {
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  m_pAdd = new QPushButton(bar);
  m_pChangeClose = new QPushButton(bar);
  m_pAcceptClose = new QPushButton(bar);
  auto* cancel = new QPushButton(bar);
  m_controls.Add(IDC_TASK_ADD, m_pAdd);
  m_controls.Add(IDC_TASK_CHANGE_CLOSE, m_pChangeClose);
  m_controls.Add(IDC_TASK_ACCEPT_CLOSE, m_pAcceptClose);
  m_controls.Add(IDC_TASK_CANCEL, cancel);
  connect(m_pAdd, &QPushButton::clicked, this, &CTaskDlg::OnAdd);
  connect(m_pChangeClose, &QPushButton::clicked, this, &CTaskDlg::OnChangeAndClose);
  connect(m_pAcceptClose, &QPushButton::clicked, this, &CTaskDlg::OnAcceptAndClose);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Push buttons in a QDialog are auto-default, so Enter in a text field could press one of them.
  // Switching this off keeps Enter from adding or accepting a job by accident.
  for (QPushButton* b : {m_pAdd, m_pChangeClose, m_pAcceptClose, cancel}) b->setAutoDefault(false);
  row->addWidget(m_pAdd);
  row->addStretch(1);
  row->addWidget(m_pChangeClose);
  row->addWidget(m_pAcceptClose);
  row->addWidget(cancel);
  return bar;
}

// Runs once, from the constructor. The combo boxes must have their entries before FillFromItem,
// because selecting by data finds only rows that exist. The settings' values go in before it as
// well, so that a job being changed can replace them with its own. m_bFilling stays set
// throughout, marking the changes as made by code.
void CTaskDlg::OnInitDialog() {
  m_bFilling = true;
  SetToolTipColor(this);
  glbLangMaster.LocalizeDialog("DLG_IDD_TASK", &m_controls, &m_toolTips);
  // The dialog loads the jobs itself only when the caller gave no list to check against.
  if (!m_pCheckList) m_jobs.LoadJobs();
  FillChannelList();
  // FillFromItem uses TASK_ONCE both as entry data and as a row index, so this entry must stay at
  // the row that equals its value.
  m_pRecurrence->addItem(QText("IDS_ONCE"), TASK_ONCE);
  m_pRecurrence->addItem(QText("IDS_DAILY"), TASK_DAILY);
  m_pRecurrence->addItem(QText("IDS_WEEKLY"), TASK_WEEKLY);
  // Data and row run opposite ways here: row 0 carries 1 (retain) and row 1 carries 0 (overwrite).
  // Select by data, not by row.
  m_pFileOption->addItem(QText("IDS_RETAIN"), 1);
  m_pFileOption->addItem(QText("IDS_OVERWRITE"), 0);
  // The entries carry the values 0 to 4. A stored value outside that range, such as -1, finds no
  // row and leaves the selection as it was.
  for (int to = 0; to <= 4; ++to)
    m_pAfter->addItem(QString::fromStdString(CTaskSummary::GetTimerOptionText(to)), to);
  // m_nPseudoEntries is also the row of the first real channel. The test fails when the list holds
  // nothing but pseudo entries, and the selection then stays put.
  if (m_pChannel->count() > m_nPseudoEntries) m_pChannel->setCurrentIndex(m_nPseudoEntries);
  if (glbSettings) {
    m_pAccount->setText(QString::fromStdString(glbSettings->Account));
    m_pPassword->setText(QString::fromStdString(glbSettings->Password));
    m_pSavePassword->setChecked(glbSettings->SaveUserPassword != 0);
    m_pLead->setValue(glbSettings->TimerOffsetStart);
    m_pFollow->setValue(glbSettings->TimerOffsetEnd);
  }
  // The record format comes before the item, whose file it follows.
  m_pFormat->addItem("MPG  (PS Audio/Video)", 0);
  m_pFormat->addItem("TS  (TransportStream)", 1);
  m_pFormat->addItem("MP2  (PS Audio Files)", 2);
  SelectByData(m_pFormat, glbSettings ? int(glbSettings->RecordFormat) : 0);
  if (m_pFormat->currentIndex() < 0) m_pFormat->setCurrentIndex(0);
  FillFromItem();
  ShowFilterState();
  OnChangeOffsets();
  m_bFilling = false;
}

// Appends the tree's channels first and then inserts the pseudo entries in front of them. With
// five channels and the composite input found, row 0 is the guide update, row 1 the input and rows
// 2 to 6 the channels, and m_nPseudoEntries ends at 2. Clearing the box drops the selection, so
// callers choose a row afterwards.
void CTaskDlg::FillChannelList() {
  m_pChannel->clear();
  m_nPseudoEntries = 0;
  IBDATreeView* tree = Tree(m_services);
  const auto f = [this](int filter) { return m_filters[size_t(filter)]; };
  // The values go in by position, and the order is not that of m_filters: the network flag comes
  // after the four LNB flags, with fixed values between them.
  const IBDATreeView::ListFilter filter = {
      f(FILTER_TV), 1, f(FILTER_RADIO), f(FILTER_HEART), f(FILTER_KEY), f(FILTER_ANALOG),
      f(FILTER_LNB1), f(FILTER_LNB2), f(FILTER_LNB3), f(FILTER_LNB4), 0, 1, f(FILTER_NETWORK), 0,
      1, 1, 1, 1, 0};
  // The row has to exist before its colour and pointer are set, since both are addressed by row
  // index. The stored pointer is what SelectedChannel hands back later.
  auto add = [this](int at, ITreeItem* item, const std::string& text, DWORD color) {
    m_pChannel->insertItem(at, QString::fromStdString(text));
    m_pChannel->SetItemColor(at, color);
    m_pChannel->SetItemPtr(at, item);
  };
  if (tree) {
    // The roots are walked in this order, so digital channels come before analog and network ones,
    // each group in its own colour. Without a tree only the guide update is listed.
    for (auto [root, color] : {std::pair{kDigitalRoot, kDigitalColor},
                               std::pair{kAnalogRoot, kAnalogColor},
                               std::pair{kNetworkRoot, kNetworkColor}}) {
      std::vector<TreeListRow> rows;
      tree->FillListWithItems(tree->GetHiddenRoot(root), rows, filter);
      for (const TreeListRow& row : rows) add(m_pChannel->count(), row.item, row.text, color);
    }
  }
  // The guide update is inserted while m_nPseudoEntries is still 0, which puts it at row 0.
  // SelectChannelByKey relies on that row.
  auto* guide = static_cast<CGuideUpdateChannel*>(GuideUpdateChannel());
  guide->m_strName = Text("IDS_CHANNEL_EPG");
  add(m_nPseudoEntries++, guide, guide->m_strName, kGuideUpdateColor);
  const int inputs = glbSettings ? int(glbSettings->VideoInput) : 0;
  // VideoInput is a bit mask: 1 offers composite, 2 S-Video, 3 both. An input appears only if the
  // hidden part of the tree has an item whose key is the localized name.
  for (auto [bit, key] : {std::pair{1, "IDS_COMPOSITE"}, std::pair{2, "IDS_SVIDEO"}}) {
    if (!(inputs & bit) || !tree) continue;
    if (ITreeItem* input = tree->FindTreeItemByKey(IBDATreeView::TREE_HIDDEN, Text(key)))
      add(m_nPseudoEntries++, input, input->GetName(), kInputColor);
  }
}

// Selects the first row whose channel has the key. A channel that the filters hide is not in the
// list, so the first real channel is chosen instead; if there is none, the selection stays
// unchanged.
void CTaskDlg::SelectChannelByKey(const std::string& key) {
  // The guide update's key is no channel of the tree: it names the pseudo channel.
  if (key == kTaskEpgUpdateKey) {
    m_pChannel->setCurrentIndex(0);
    return;
  }
  for (int i = 0; i < m_pChannel->count(); ++i) {
    auto* item = static_cast<ITreeItem*>(m_pChannel->GetItemPtr(i));
    if (item && item->GetKey() == key) {
      m_pChannel->setCurrentIndex(i);
      return;
    }
  }
  if (m_pChannel->count() > m_nPseudoEntries) m_pChannel->setCurrentIndex(m_nPseudoEntries);
}

// Gives null when no row is selected. The result may be the guide update object, which does not
// belong to the tree.
ITreeItem* CTaskDlg::SelectedChannel() const {
  const int entry = m_pChannel->currentIndex();
  return entry < 0 ? nullptr : static_cast<ITreeItem*>(m_pChannel->GetItemPtr(entry));
}

// An unknown value leaves the current selection alone, so callers that need a certain default must
// set it beforehand.
void CTaskDlg::SelectByData(QComboBox* combo, int value) {
  const int index = combo->findData(value);
  if (index >= 0) combo->setCurrentIndex(index);
}

// Handles three cases. Without an item the dialog starts as a new job at the current time; in
// MODE_CHANGE it shows all the settings of the existing job; with an item in another mode it takes
// over time, length and channel but starts as a one-time job with default options. The mode also
// decides which buttons are visible: change-and-close, or add and accept-and-close.
void CTaskDlg::FillFromItem() {
  m_pChangeClose->setVisible(m_nMode == MODE_CHANGE);
  m_pAdd->setVisible(m_nMode != MODE_CHANGE);
  m_pAcceptClose->setVisible(m_nMode != MODE_CHANGE);
  m_pAcceptClose->setEnabled(false);
  if (!m_pItem) {
    ITreeItem* selected = Tree(m_services) ? Tree(m_services)->GetCurrSelTreeItem() : nullptr;
    const QDateTime now = QDateTime::fromSecsSinceEpoch(TaskNow());
    m_pDate->setDate(now.date());
    // Building the time from hour and minute drops the seconds, so 20:15:42 becomes 20:15. The end
    // starts equal to it, a length of zero until the user sets one.
    m_pStart->setTime(QTime(now.time().hour(), now.time().minute()));
    m_pEnd->setTime(m_pStart->time());
    if (selected) SelectChannelByKey(selected->GetKey());
    SetFileName(FALSE, "");
    m_pFile->setEnabled(false);
    m_pRecurrence->setCurrentIndex(TASK_ONCE);
    SelectByData(m_pFileOption, 1);
    SelectByData(m_pAfter, glbSettings ? int(glbSettings->TimerOption) : 1);
    // setCurrentIndex does not fire activated, so the day boxes have to be brought in line by
    // hand.
    ShowWeekdaysForRecurrence();
    return;
  }
  const CTaskItem& item = *m_pItem;
  const std::time_t start = item.GetStartTime();
  // The duration holds lead and follow-up; the end shown is the nominal one.
  const long extra = long(item.m_dwStartOffset) + item.m_nEndOffset;
  // A duration of 100 with a lead of 5 and a follow-up of 10 shows an end 85 minutes after the
  // start. The lower bound of 0 keeps the end from falling before the start when the offsets
  // exceed the duration.
  const long minutes = std::max(0L, long(item.m_dwDuration) - extra);
  // A start time of -1 stands for none, and the current time is shown in its place.
  const QDateTime begin = QDateTime::fromSecsSinceEpoch(start == -1 ? TaskNow() : start);
  m_pFile->setText(QString::fromStdString(item.m_strFile));
  m_pDate->setDate(begin.date());
  m_pStart->setTime(QTime(begin.time().hour(), begin.time().minute()));
  // Only the time of day is kept: a start at 23:30 with 60 minutes shows 00:30, while the date
  // field keeps the day of the start.
  m_pEnd->setTime(begin.addSecs(minutes * 60).time());
  SelectChannelByKey(item.m_strServiceKey);
  if (m_nMode == MODE_CHANGE) {
    SetFileName(FALSE, item.m_strFile);
    m_pFile->setEnabled(false);
    SelectByData(m_pRecurrence, item.m_nTriggerType);
    // The boxes show the job's own stored days. ShowWeekdaysForRecurrence would tick today
    // instead.
    ShowWeekdaysOfJob(item.m_nTriggerType, item.m_wWeekdays);
    SelectByData(m_pFileOption, item.m_nFileOption);
    SelectByData(m_pAfter, item.m_nTimerOption);
    // The job's own offsets replace the defaults that OnInitDialog took from the settings.
    m_pLead->setValue(int(item.m_dwStartOffset));
    m_pFollow->setValue(item.m_nEndOffset);
    return;
  }
  // From here on the item is only a template: recurrence, file option and after-action get fixed
  // defaults instead of its values.
  SetFileName(FALSE, DefaultFileName(item.m_strFile));
  m_pRecurrence->setCurrentIndex(TASK_ONCE);
  SelectByData(m_pFileOption, 1);
  SelectByData(m_pAfter, 1);
  ShowWeekdaysForRecurrence();
}

void CTaskDlg::ShowFilterState() {
  for (int i = 0; i < FILTER_COUNT; ++i) {
    const FilterButton& b = kFilterButtons[i];
    CWinXPButton* button = m_pFilterButtons[size_t(i)];
    // Hidden buttons are skipped before any picture is set, so the picture ids in their rows go
    // unused.
    button->setVisible(b.visible);
    if (!b.visible) continue;
    // Off swaps the pair.
    if (m_filters[size_t(i)] == 1)
      button->SetIcon(b.pressed, b.normal);
    else
      button->SetIcon(b.normal, b.pressed);
  }
}

// Any value other than 1 counts as off and becomes 1, so the flag holds 0 or 1 afterwards.
// Rebuilding the list loses the selected channel, and the first real one is taken instead.
// OnNameSourceChanged is called explicitly, and only after m_bFilling is cleared, because
// selecting by code does not fire activated.
void CTaskDlg::OnFilter(int filter) {
  int& flag = m_filters[size_t(filter)];
  flag = flag == 1 ? 0 : 1;
  m_bFilling = true;
  FillChannelList();
  if (m_pChannel->count() > m_nPseudoEntries) m_pChannel->setCurrentIndex(m_nPseudoEntries);
  m_bFilling = false;
  ShowFilterState();
  OnNameSourceChanged();
}

// Daily ticks all seven boxes; once and weekly tick only today. The boxes can be edited for weekly
// alone, where today is a starting choice.
void CTaskDlg::ShowWeekdaysForRecurrence() {
  std::tm today{};
  const std::time_t now = TaskNow();
  localtime_r(&now, &today);
  // tm_wday counts from Sunday as 0, so a Wednesday gives 1 << 3 = 8. The comparison with
  // WeekdayBit holds only while TASK_SUNDAY is 1 and TASK_MONDAY is 2.
  const WORD todayBit = static_cast<WORD>(1 << today.tm_wday);
  const int type = m_pRecurrence->currentData().toInt();
  for (size_t day = 0; day < 7; ++day) {
    const bool isToday = WeekdayBit(int(day)) == todayBit;
    m_pDays[day]->setChecked(type == TASK_DAILY || isToday);
    m_pDays[day]->setEnabled(type == TASK_WEEKLY);
  }
}

// The counterpart of ShowWeekdaysForRecurrence for a stored job: the days come from its mask,
// except that a daily job shows all seven whatever the mask holds.
void CTaskDlg::ShowWeekdaysOfJob(int triggerType, WORD weekdays) {
  for (size_t day = 0; day < 7; ++day) {
    m_pDays[day]->setChecked(triggerType == TASK_DAILY || (weekdays & WeekdayBit(int(day))));
    m_pDays[day]->setEnabled(triggerType == TASK_WEEKLY);
  }
}

void CTaskDlg::OnRecurrenceChanged() { ShowWeekdaysForRecurrence(); }

// Reads the ticks whether or not the boxes are enabled, so a daily job yields all seven bits and a
// one-time job the day ticked for it. The mask is 0 when no box is ticked.
WORD CTaskDlg::GetWeekdayMask() const {
  WORD mask = 0;
  for (size_t day = 0; day < 7; ++day)
    if (m_pDays[day]->isChecked()) mask |= WeekdayBit(int(day));
  return mask;
}

// Only the access changes; the minutes in both fields keep their values while greyed out. The list
// names QWidget* explicitly because spin boxes and labels have no common type to deduce.
void CTaskDlg::OnChangeOffsets() {
  const bool on = m_pChangeOffsets->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{m_pLead, m_pFollow, m_pLeadLabel, m_pFollowLabel})
    w->setEnabled(on);
}
