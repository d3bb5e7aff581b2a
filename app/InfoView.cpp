/*
 * Draws the channel, clock, badges and programme lines or a progress bar into a kept image, for
 * the window or for the OSD. Setters change the fields under m_Lock and then ask for a repaint,
 * which is handed to the GUI thread when it comes from another one. A worker thread repaints a
 * panel that has not been drawn for a while and carries out seeks. Draw also records where the bar
 * and the badges lie, and mousePressEvent tests clicks against those rectangles.
 */
#include "app/InfoView.h"

#include <QApplication>
#include <QBackingStore>
#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/MainFrame.h"
#include "app/PanePanel.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "platform/threads/HandOver.h"
#include "platform/threads/TickClock.h"
#include "platform/threads/Wait.h"
#include "seams/CommandCodes.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"

namespace {

QColor Colour(RelaxedValue<DWORD> CBDASettings::*member) {
  // Without settings the colour value is 0, so a late paint does not follow a null pointer.
  return CPanePanel::ColorOf(glbSettings ? DWORD(glbSettings->*member) : 0);
}

// Copies at most limit - 1 bytes and the terminator into a fixed text field.
template <size_t N>
void CopyField(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text ? text : "");
}

// The first n characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, size_t n) {
  // Steps over one lead byte and then its continuation bytes, those of the form 10xxxxxx, so a
  // character is never split. Example: a two-byte letter followed by "b" with n = 1 gives the two
  // bytes of the letter. A shorter text comes back whole.
  size_t i = 0;
  for (size_t count = 0; i < text.size() && count < n; ++count) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

size_t CountCharacters(const std::string& text) {
  // Counts the bytes that begin a character; a two-byte letter followed by "b" has three bytes and
  // counts 2.
  return size_t(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Text drawn with its top-left corner at the point, as the panel places it.
void DrawTextAt(QPainter& painter, int x, int y, const QString& text) {
  // Qt takes the y of the baseline here, so the font's ascent is added to reach it from the top
  // edge.
  painter.drawText(QPoint(x, y + painter.fontMetrics().ascent()), text);
}

bool OnGuiThread() {
  return QCoreApplication::instance() &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

QWidget* CreateInfoView(CProgramServices& services, QWidget* parent, IBDAInfoView*& view) {
  auto* info = new CBDAInfoView(services, parent);
  view = info;
  return info;
}

CBDAInfoView::CBDAInfoView(CProgramServices& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  // The whole panel is drawn at each paint: the background is never erased.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(0, 0);
  // The setting holds tenths of a point: 160 means 16.0. A size of zero or below falls back to 16
  // points, as Qt does not accept it.
  const double points = glbSettings ? glbSettings->m_wInfoFontSize / 10.0 : 16.0;
  const QString face = QString::fromStdString(glbSettings ? glbSettings->m_strFontFace : "Arial");
  m_fontLarge = QFont(face);
  m_fontLarge.setPointSizeF(points > 0 ? points : 16.0);
  m_fontSmall = m_fontLarge;
  // The small font follows the large one at three quarters, 12 points for 16.
  m_fontSmall.setPointSizeF(m_fontLarge.pointSizeF() * 0.75);
  StartInfoThread();
  // Repaint draws only for the view registered here, so requests have no effect on the screen
  // before this line.
  m_services.m_pInfoView = this;
}

CBDAInfoView::~CBDAInfoView() {
  // Unregisters only itself; if another view has registered since, that entry stays.
  if (glbSettings && m_services.m_pInfoView.load() == this) m_services.m_pInfoView = nullptr;
  StopInfoThread();
  // Waits for the thread even when StopInfoThread returned early because a stop had already been
  // asked for. Run uses the members of this object, so it must be over before they are destroyed.
  StopAndWait(kStopMs);
}

void CBDAInfoView::TraceEnd() {
  // The exchange lets one caller through per start, whether the worker or StopInfoThread arrives
  // first, so the end is traced once.
  if (!m_bEndTraced.exchange(true)) TraceMsg("CleanUp InfoThread");
}

void CBDAInfoView::StartInfoThread() {
  // Both flags are reset before the start, because Run tests the stop flag first and would leave
  // at once on an old 1.
  m_bStopThread = 0;
  m_bEndTraced = false;
  if (!Start(THREAD_PRIORITY_NORMAL))
    TraceErr("CBDAInfoView::StartInfoThread():: Start EPG Thread Failed");
}

void CBDAInfoView::StopInfoThread() {
  // Only the first caller finds 0 and does the stopping; a second call returns without waiting.
  if (m_bStopThread.exchange(1) == 1) {
    TraceMsg("Info: CBDAInfoView::StopInfoThread always ready!");
    return;
  }
  // The worker's sleep wakes at the stop request, so it ends at once.
  if (IsRunning()) (void)Stop(kStopMs);
  TraceEnd();
}

// One short pass of the worker: repaint if the last drawing is old, carry out a waiting seek,
// sleep 50 ms. It returns 1 after a full pass and 0 when the thread is to end.
int CBDAInfoView::Run() {
  auto leave = [this] {
    TraceEnd();
    return 0;
  };
  if (m_bStopThread) return leave();
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
  // gives 32.
  if (DWORD(platform::TickCount() - m_dwLastDraw.load()) > kRepaintAfterMs) Repaint();
  // Takes the seek and clears it in one step, so a click made meanwhile is not lost. Several
  // clicks within one pass leave the last one. -1 stands for none, since 0 percent is a real
  // target.
  const int seek = m_nPendingSeek.exchange(-1);
  if (seek >= 0 && glbSettings) {
    // The slot lock keeps the play graph while it seeks.
    GraphSlotLock lock(m_services.m_pApp.load());
    CFilterGraph* graph = EngineGraph(glbSettings->GetPlayGraph());
    if (!graph || !graph->SeekToPercent(seek)) TraceErr("Error: InfoView::SeekGraph!");
  }
  (void)platform::Sleep(50);
  // Tested again because the stop may have come during the sleep.
  if (m_bStopThread || !IsRunning()) return leave();
  return 1;
}

// ----- Setters -----

void CBDAInfoView::RequestRepaint(BOOL repaint) {
  if (repaint) Repaint();
}

// The copy is made under the lock and the repaint requested after it is released, so painting does
// not start inside a setter's locked section. The setters below that repaint keep this order.
void CBDAInfoView::SetChannel(const ChannelInfo& info, BOOL repaint) {
  {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_ChannelInfo = info;
  }
  RequestRepaint(repaint);
}

void CBDAInfoView::SetStreamFormat(int pictureFormat, int audioMark, BOOL repaint) {
  {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_nPictureFormat = pictureFormat;
    m_nAudioMark = audioMark;
  }
  RequestRepaint(repaint);
}

void CBDAInfoView::SetStatusText(const char* text, BOOL repaint) {
  {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // The text shares the field of the channel number, so a later SetChannel replaces it. Draw
    // shows it only if it begins with a minus sign or a number other than 0.
    CopyField(m_ChannelInfo.szFavorite, text);
  }
  RequestRepaint(repaint);
}

void CBDAInfoView::SetTimerText(const char* text) {
  {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // The limit is 255 characters, not bytes, and a null text clears the line.
    m_strTimerText = FirstCharacters(text ? text : "", 255);
  }
  Repaint();
}

// Clears the timer text, so the state has to be set before SetTimerText. It asks for no repaint;
// the change shows at the next drawing.
void CBDAInfoView::SetTimerState(int state) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  m_nTimerState = state;
  m_strTimerText.clear();
}

int CBDAInfoView::SetEpgEvents(const PROGRAM_INFO* events, int count, BOOL repaint) {
  int taken = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // -1 makes Draw show the event lines instead of the progress bar.
    m_nPercent = -1;
    m_strLines[PROGRESS_LINE].clear();
    m_strLines[PROGRESS_TIME].clear();
    // At most two events are taken, the first as present and the second as following. With a
    // single event the following lines keep their old text, and a null list takes none.
    for (int i = 0; events && i < std::min(count, 2); ++i, ++taken) {
      const int first = i == 0 ? PRESENT_TIME : FOLLOW_TIME;
      m_strLines[first] = events[i].TimeText;
      // Relies on the time, name and text indexes of an event standing next to each other in this
      // order.
      m_strLines[first + 1] = events[i].Name;
      m_strLines[first + 2] = events[i].Text;
    }
    TraceInfo("CBDAInfoView::SetEpgEvents: now \"%s\", next \"%s\"",
              m_strLines[PRESENT_NAME].c_str(), m_strLines[FOLLOW_NAME].c_str());
  }
  RequestRepaint(repaint);
  return taken;
}

void CBDAInfoView::SetProgramInfo(const PROGRAM_INFO* info, BOOL repaint) {
  {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // Everything is cleared first, so a null info leaves an empty panel and fields left out by the
    // info do not keep old text.
    for (std::string& line : m_strLines) line.clear();
    m_nPercent = -1;
    if (info) {
      if (!info->Text.empty() && !info->Name.empty())
        m_strLines[PROGRESS_LINE] = info->Text + " / " + info->Name;
      // A value outside 0 to 100 leaves -1 in place, and Draw then uses the event layout without a
      // bar.
      if (info->Percent >= 0 && info->Percent <= 100) m_nPercent = info->Percent;
      if (!info->TimeText.empty()) m_strLines[PROGRESS_TIME] = info->TimeText;
    }
  }
  RequestRepaint(repaint);
}

void CBDAInfoView::ClearInfo(BOOL repaint) {
  {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_ChannelInfo = ChannelInfo{};
    m_nPictureFormat = m_nAudioMark = 0;
    // The inner call takes the same lock again, which the recursive mutex allows, and passes FALSE
    // so that one repaint follows at the end.
    SetProgramInfo(nullptr, FALSE);
  }
  RequestRepaint(repaint);
}

void CBDAInfoView::ShowNoSignal(BOOL repaint) {
  {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // Has to come before the two messages, since it empties the lines they are written to. It also
    // sets the percent to -1, without which Draw would show the bar and not these lines.
    ClearSignalLines(FALSE);
    m_strLines[PRESENT_TEXT] = glbLangMaster.LocalizeString("IDS_NO_SIGNAL");
    m_strLines[FOLLOW_TEXT] = glbLangMaster.LocalizeString("IDS_CHECK_ANTENNA");
  }
  RequestRepaint(repaint);
}

void CBDAInfoView::ClearSignalLines(BOOL repaint) {
  {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // Clears the format marks and the lines but keeps the channel, unlike ClearInfo.
    m_nPictureFormat = m_nAudioMark = 0;
    SetProgramInfo(nullptr, FALSE);
  }
  RequestRepaint(repaint);
}

// Builds a file title from the present event's name without the surrounding blanks, or from the
// channel name when that is empty. FALSE means that nothing was left and the stand-by title
// "RecordFile" is returned.
BOOL CBDAInfoView::GetRecordFileTitle(std::string& title, int maxLength) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  const std::string& name = m_strLines[PRESENT_NAME];
  const size_t first = name.find_first_not_of(" \t\r\n\f\v");
  title = first == std::string::npos
              ? std::string()
              : name.substr(first, name.find_last_not_of(" \t\r\n\f\v") - first + 1);
  if (title.empty()) title = m_ChannelInfo.szName;
  // Replaces characters one for one, so "News/Sport?" becomes "News_Sport_". strchr also finds the
  // terminating zero, hence the extra test.
  for (char& c : title)
    if (std::strchr("*/\\?!\"<>|';", c) && c != '\0') c = '_';
  // Only the low byte of maxLength counts, so the limit lies between 0 and 255 characters. A limit
  // of 0 ends in the stand-by title.
  const size_t limit = static_cast<unsigned char>(maxLength);
  if (CountCharacters(title) > limit) title = FirstCharacters(title, limit);
  if (title.empty()) {
    TraceErr("Problem with GetProgramInfo!");
    title = "RecordFile";
    return FALSE;
  }
  return TRUE;
}

// ----- Getters -----

CBDAInfoView::HitRect CBDAInfoView::GetBarRect() const {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  // A copy, as the drawing may change the rectangle at any time after the lock is released. It is
  // empty when the last drawing had no bar.
  return m_rectBar;
}

CBDAInfoView::HitRect CBDAInfoView::GetDolbyRect() const {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  return m_rectDolby;
}

CBDAInfoView::HitRect CBDAInfoView::GetMhpRect() const {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  return m_rectMhp;
}

int CBDAInfoView::GetPercent() const {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  return m_nPercent;
}

ChannelInfo CBDAInfoView::GetChannel() const {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  return m_ChannelInfo;
}

std::string CBDAInfoView::GetLine(int index) const {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  // An index out of range gives an empty text instead of reading past the lines.
  return index >= 0 && index < LINE_COUNT ? m_strLines[index] : std::string();
}

std::string CBDAInfoView::GetTimerText() const {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  return m_strTimerText;
}

// ----- Drawing -----

void CBDAInfoView::Repaint() {
  if (!OnGuiThread()) {
    // Only the GUI thread draws; one request at a time waits in its queue.
    if (m_bRepaintQueued.exchange(1) == 0)
      QMetaObject::invokeMethod(
          this,
          platform::HandedOver([this] {
            // Cleared before the drawing, so a change made while it runs can queue a new request.
            m_bRepaintQueued = 0;
            Repaint();
          }),
          Qt::QueuedConnection);
    return;
  }
  if (!glbSettings || !m_services.m_pMainFrame.load()) {
    TraceMsg("CBDAInfoView::Repaint () return");
    return;
  }
  if (m_services.m_pInfoView.load() != this) {
    TraceErr("Error: Ignore this InfoView Paint");
    return;
  }
  // A request that comes too soon after the last drawing is dropped, not postponed. The change
  // still appears, because the worker repaints once the last drawing is older than
  // kRepaintAfterMs.
  if (DWORD(platform::TickCount() - m_dwLastDraw.load()) < kRepaintMs) return;
  // Qt's repaint() paints before it returns, where update() would only post a request.
  repaint();
}

// Estimates how many of n characters fit when the text is p wide and a is available, leaving three
// for the dots. Example: 50 characters, 500 wide, 400 available: the average is 10, so 50 - 10 - 3
// = 37 are kept. The average is at least 1, which rules out a division by zero, and the result
// stays between 0 and n.
int CBDAInfoView::KeptCharacters(int n, int p, int a) {
  const int average = std::max(n > 0 ? p / n : 1, 1);
  return std::clamp(n - (p - a) / average - 3, 0, std::max(n, 0));
}

void CBDAInfoView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Drawn into an image with an alpha channel other than the window's own: the OSD's picture.
  QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
  // The window's normal backing store may be an image too, so it is ruled out by comparing the
  // devices before the alpha channel is asked for.
  QBackingStore* store = window()->backingStore();
  bool osd = false;
  if (device && device->devType() == QInternal::Image && (!store || store->paintDevice() != device))
    osd = static_cast<QImage*>(device)->hasAlphaChannel();
  Draw(painter, osd ? FALSE : TRUE);
}

void CBDAInfoView::PrintOsd(QPainter& painter) {
  WriteDebugOutput("\n  +OSD+ OnDraw Info begin /");
  Draw(painter, FALSE);
  WriteDebugOutput(" / ready!");
}

// Draws the whole panel into m_picture and copies that to the target. The lock is held throughout,
// so one drawing shows one consistent set of fields. opaque is FALSE for the OSD, which gets a
// rounded background and transparent surroundings.
void CBDAInfoView::Draw(QPainter& target, BOOL opaque) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  // Emptied first, so an early return or an item left out for lack of room leaves no clickable
  // area behind.
  m_rectBar = m_rectDolby = m_rectMhp = HitRect{};
  const QDateTime now = QDateTime::currentDateTime();
  const std::string clock = now.toString("HH:mm:ss").toStdString();
  const int width = this->width(), height = this->height();
  if (width <= 0 || height <= 0) return;
  // Kept between drawings: made again only when the panel's size changes.
  if (m_picture.size() != QSize(width, height))
    m_picture = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
  QImage& picture = m_picture;
  if (picture.isNull()) {
    WriteDebugOutput("\nCBDAInfoView:: CreateCompatibleBitmap failed!!!!!");
    return;
  }
  const QColor bar = Colour(&CBDASettings::ColorColorBar);
  const QColor back = Colour(&CBDASettings::ColorInfoBackGrd);
  // The base is the bar colour, not the info background, because the OSD pass at the end looks for
  // exactly this colour.
  picture.fill(bar);
  {
    QPainter p(&picture);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(back);
    p.setFont(m_fontLarge);
    const QFontMetrics large(m_fontLarge);
    const int w = large.horizontalAdvance('A'), h = large.height();
    // The layout is a grid made from the large font. With h = 20 and w = 12 the row step L is 30,
    // the column step G is 30, the gap g is 18 and the first row begins at 10.
    const int L = int(1.5 * h), G = int(2.5 * w), g = int(1.5 * w), y0 = int(0.5 * h);
    if (!opaque) {
      p.setPen(Qt::black);
      p.setBrush(back);
      p.drawRoundedRect(QRect(QPoint(2, 2), QPoint(width - 3, 5 * L - 1)), 12, 12);
    }
    auto text = [](const std::string& s) { return QString::fromStdString(s); };
    auto colour = [&p](RelaxedValue<DWORD> CBDASettings::*member) {
      p.setPen(Colour(member));
    };

    // Top row, left: the channel number while it is typed or set, then the name.
    colour(&CBDASettings::ColorInfoLight);
    const std::string number = m_ChannelInfo.szFavorite;
    int nameX = w;
    // "-" and "12" are shown, while "0" and plain words are not. When shown, the number takes the
    // first columns and the name moves from w to 4 * w.
    if (!number.empty() && (number[0] == '-' || std::atoi(number.c_str()) != 0)) {
      DrawTextAt(p, w, y0, text(number));
      nameX = 4 * w;
    }
    const QString name = QString::fromUtf8(m_ChannelInfo.szName);
    DrawTextAt(p, nameX, y0, name);
    // Right-hand items must start beyond this point; those that would not are left out, so a long
    // channel name pushes them away from the left.
    const int limit = large.horizontalAdvance(name) + g;

    // Top row, right, in the small font.
    p.setFont(m_fontSmall);
    const QFontMetrics small(m_fontSmall);
    // The start is worked out from the clock's width even when the timer text is shown there, so
    // the items to its left do not shift between the two.
    const int c = width - small.horizontalAdvance(text(clock)) - w;
    if (c > limit) {
      if (m_nTimerState != 0) {
        colour(&CBDASettings::ColorInfoLight);
        DrawTextAt(p, c, y0, text(m_strTimerText));
      } else {
        colour(&CBDASettings::ColorInfoHigh);
        DrawTextAt(p, c, y0, text(clock));
      }
    }
    auto badge = [&](int x, const QString& label, RelaxedValue<DWORD> CBDASettings::*member,
                     HitRect& hit) {
      // Returning before hit is set keeps a badge that is not drawn from being clicked.
      if (x <= limit) return;
      const QColor tone = Colour(member);
      hit = {x - 4, y0 - 4, x + small.horizontalAdvance(label) + 4, y0 + small.height() + 4};
      p.setPen(tone);
      p.setBrush(tone);
      // A QRect made from two corner points includes both of them, while hit treats right and
      // bottom as the first pixel outside, hence the - 1.
      p.drawRoundedRect(QRect(QPoint(hit.left, hit.top), QPoint(hit.right - 1, hit.bottom - 1)),
                        4, 4);
      DrawTextAt(p, x, y0, label);
    };
    // From here x moves left from item to item, and the room is taken even when an item is not
    // drawn, so the others keep their places. Example: with the clock at 500, "DD" 20 wide and w =
    // 12, the badge starts at 468.
    int x = c - small.horizontalAdvance("DD") - w;
    badge(x, "DD",
          m_nAudioMark == 1   ? &CBDASettings::ColorInfoText1
          : m_nAudioMark == 2 ? &CBDASettings::ColorInfoHigh
                              : &CBDASettings::ColorInfoDim,
          m_rectDolby);
    x -= small.horizontalAdvance("MHP") + w;
    badge(x, "MHP",
          m_ChannelInfo.nMHP == 1 ? &CBDASettings::ColorInfoHigh : &CBDASettings::ColorInfoDim,
          m_rectMhp);
    x -= w + small.horizontalAdvance(" Y:X ");
    if (x > limit) {
      static const char* const kFormats[] = {" 4:3 ", "16:9 ", "21:10"};
      // The picture formats count from 1, and any other number shows the dim placeholder instead
      // of reading outside the table.
      const bool known = m_nPictureFormat >= 1 && m_nPictureFormat <= 3;
      colour(known ? &CBDASettings::ColorInfoHigh : &CBDASettings::ColorInfoDim);
      DrawTextAt(p, x, y0, known ? kFormats[m_nPictureFormat - 1] : " Y:X ");
    }
    x -= w + small.horizontalAdvance("H.264");
    if (x > limit && (m_ChannelInfo.nDXVA == 1 || m_ChannelInfo.nDXVA == 2)) {
      colour(m_ChannelInfo.nDXVA == 1 ? &CBDASettings::ColorInfoText1
                                      : &CBDASettings::ColorInfoHigh);
      DrawTextAt(p, x, y0, "H.264");
    }
    const int keyX = x - w - small.horizontalAdvance("KEY");
    if (keyX > limit && m_ChannelInfo.nScrambled != 0) {
      colour(&CBDASettings::ColorInfoHigh);
      DrawTextAt(p, keyX, y0, "KEY");
    }

    // The lower rows, in the large font again.
    p.setFont(m_fontLarge);
    const int y1 = y0 + L;
    if (m_nPercent == -1) {
      // The text column starts at about 7 * w, so this leaves roughly one character width free at
      // the right edge.
      const int available = width - 8 * w;
      auto cut = [&](const std::string& line) {
        QString s = text(line);
        const int wide = large.horizontalAdvance(s);
        if (wide <= available) return s;
        return s.left(KeptCharacters(int(s.size()), wide, available)) + "...";
      };
      int y = y1;
      colour(&CBDASettings::ColorInfoText1);
      DrawTextAt(p, 2 * w, y, text(m_strLines[PRESENT_TIME]));
      DrawTextAt(p, 2 * w + 2 * G, y, text(m_strLines[PRESENT_NAME]));
      // The present event's text decides for both events: without it, the following event's text
      // is not drawn either, and the second event moves up one line.
      const bool details = !m_strLines[PRESENT_TEXT].empty();
      if (details) {
        y += h;
        colour(&CBDASettings::ColorInfoText2);
        DrawTextAt(p, 2 * w + 2 * G, y, cut(m_strLines[PRESENT_TEXT]));
      }
      y += int(1.25 * h);
      colour(&CBDASettings::ColorInfoText1);
      DrawTextAt(p, 2 * w, y, text(m_strLines[FOLLOW_TIME]));
      DrawTextAt(p, 2 * w + 2 * G, y, text(m_strLines[FOLLOW_NAME]));
      if (details) {
        y += h;
        colour(&CBDASettings::ColorInfoText2);
        DrawTextAt(p, 2 * w + 2 * G, y, cut(m_strLines[FOLLOW_TEXT]));
      }
    } else {
      const int barWidth = width - 4 * w;
      int textY = y1;
      if (barWidth <= 0) {
        TraceMsg("Info::InfoView iWidth <= 0");
      } else {
        m_rectBar = {2 * w, y1, 2 * w + barWidth, y1 + int(L / 2)};
        colour(&CBDASettings::ColorInfoText1);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(QPoint(m_rectBar.left, m_rectBar.top),
                         QPoint(m_rectBar.right - 1, m_rectBar.bottom - 1)));
        const QColor high = Colour(&CBDASettings::ColorInfoHigh);
        // Whole-number share of the width: 50 percent of 300 gives 150. A result of 0 draws no
        // filling, since its right edge would lie left of its start.
        const int filled = m_nPercent * barWidth / 100;
        if (filled > 0) {
          p.setPen(high);
          p.setBrush(high);
          p.drawRoundedRect(QRect(QPoint(2 * w, y1 + 1),
                                  QPoint(2 * w + filled - 1, m_rectBar.bottom - 2)),
                            4, 4);
        }
        // The text goes below the bar; if the panel is too narrow for a bar, it takes the bar's
        // row.
        textY = y1 + L;
      }
      colour(&CBDASettings::ColorInfoHigh);
      DrawTextAt(p, 2 * w, textY, text(m_strLines[PROGRESS_LINE]));
      const QString time = text(m_strLines[PROGRESS_TIME]);
      const int timeX = 2 * w + barWidth - w - large.horizontalAdvance(time);
      if (timeX > limit) DrawTextAt(p, timeX, textY, time);
    }
  }
  if (!opaque) {
    // The bar colour is the transparent colour of the OSD's picture.
    const QRgb key = bar.rgba();
    for (int y = 0; y < picture.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
      for (int i = 0; i < picture.width(); ++i)
        if (line[i] == key) line[i] = 0;
    }
  }
  target.drawImage(0, 0, picture);
  // Also set by OSD drawings, and read by the limit in Repaint as well as by the worker's age
  // test.
  m_dwLastDraw = platform::TickCount();
}

// ----- Input -----

void CBDAInfoView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  const QPoint at = event->position().toPoint();
  // The command is chosen under the lock but carried out after its release, so the main window's
  // code does not run while the panel is locked.
  UINT command = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    if (m_rectBar.Width() > 0 && m_rectBar.Contains(at)) {
      // Position within the bar in whole percent: with the left edge at 24 and a width of 300, a
      // click at 174 gives 150 * 100 / 300 = 50.
      const int percent =
          at.x() <= m_rectBar.left ? 0 : (at.x() - m_rectBar.left) * 100 / m_rectBar.Width();
      // Only noted here. The worker does the seek, so the GUI thread does not have to wait for the
      // slot lock or the graph.
      if (glbSettings && glbSettings->GetPlayGraph()) m_nPendingSeek = percent;
    }
    if (m_rectDolby.Contains(at)) command = CMD_DOLBYONOFF;
    // The badge reacts only when the channel has the mark that draws it bright; a click on the dim
    // badge does nothing.
    if (m_rectMhp.Contains(at) && m_ChannelInfo.nMHP == 1) command = CMD_POWER;
  }
  if (!command) return;
  IMainFrame* frame = glbSettings ? m_services.m_pMainFrame.load() : nullptr;
  if (!frame) {
    TraceErr("CBDAInfoView::OnLButtonDown::MainFrm not found");
    return;
  }
  frame->ExecCommand(command);
}

void CBDAInfoView::ForwardKey(QKeyEvent* event) {
  IMainFrame* frame = glbSettings ? m_services.m_pMainFrame.load() : nullptr;
  // The cast gives null for no window and for one of another class, and the key is then not
  // forwarded.
  if (auto* main = dynamic_cast<CMainFrame*>(frame)) main->ForwardKey(event);
}

// The main window gets the key first; the base class then ignores the event, which lets Qt offer
// it to the parent widget as well.
void CBDAInfoView::keyPressEvent(QKeyEvent* event) {
  ForwardKey(event);
  QWidget::keyPressEvent(event);
}

void CBDAInfoView::keyReleaseEvent(QKeyEvent* event) {
  ForwardKey(event);
  QWidget::keyReleaseEvent(event);
}
