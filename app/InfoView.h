// The info view: the panel below the picture with the channel name, the clock or a count-down,
// the badges (Dolby Digital, MHP, picture format, H.264, scrambled) and either the guide's
// present and following programme or a play graph's position bar with its times. A click on
// the bar seeks the played file, a click on "DD" switches the sound, on "MHP" starts the MHP
// application. The view draws into a picture of its own and copies it in one step; drawn into
// an image with an alpha channel (the OSD of the graphs), the panel gets a rounded frame and
// its bar colour becomes transparent.
//
// Its worker asks for a drawing whenever the last one is more than a third of a second old
// (the clock), and hands a pending seek to the play graph.
//
// Threads: the setters and Repaint from any thread (one lock guards the data; only the GUI
// thread draws, other threads queue the request); everything else on the GUI thread.
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <atomic>
#include <mutex>
#include <string>

#include "foundation/WorkerThread.h"
#include "seams/FilterGraph.h"
#include "seams/MainFrameApi.h"
#include "seams/ProgramInfo.h"

class CProgramServices;

class CBDAInfoView : public QWidget, public IBDAInfoView, public CWorkerThread {
 public:
  // At most one drawing within this many milliseconds; the worker asks after kRepaintAfterMs.
  static constexpr DWORD kRepaintMs = 334;
  static constexpr DWORD kRepaintAfterMs = 333;
  static constexpr DWORD kStopMs = 1500;
  // A rectangle as the view keeps it: left and top inside, right and bottom outside; the
  // empty one is 0, 0, -1, -1.
  struct HitRect {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool Contains(QPoint p) const {
      return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom;
    }
    int Width() const { return right - left; }
  };

  // Registers itself in the services object and starts its worker.
  explicit CBDAInfoView(CProgramServices& services, QWidget* parent = nullptr);
  ~CBDAInfoView() override;

  // --- IBDAInfoView ---
  QWidget* GetWidget() override { return this; }
  void SetChannel(const ChannelInfo& info, BOOL repaint) override;
  void SetStreamFormat(int pictureFormat, int audioMark, BOOL repaint) override;
  void SetStatusText(const char* text, BOOL repaint) override;
  void SetTimerText(const char* text) override;
  void SetTimerState(int state) override;
  int SetEpgEvents(const PROGRAM_INFO* events, int count, BOOL repaint) override;
  void SetProgramInfo(const PROGRAM_INFO* info, BOOL repaint) override;
  void ClearInfo(BOOL repaint) override;
  void ShowNoSignal(BOOL repaint) override;
  void ClearSignalLines(BOOL repaint) override;
  BOOL GetRecordFileTitle(std::string& title, int maxLength) override;
  void Repaint() override;

  // Draws the panel into a foreign painter as the on-screen display (transparent background).
  void PrintOsd(QPainter& painter);

  // What the drawing left, for the clicks (and the tests).
  HitRect GetBarRect() const;
  HitRect GetDolbyRect() const;
  HitRect GetMhpRect() const;
  int GetPercent() const;
  int GetPendingSeek() const { return m_nPendingSeek.load(); }
  ChannelInfo GetChannel() const;
  // The programme lines: present time, name, text, following time, name, text, progress line,
  // progress time.
  std::string GetLine(int index) const;
  std::string GetTimerText() const;
  // The tick of the last finished drawing.
  DWORD GetLastDrawTick() const { return m_dwLastDraw.load(); }

  // The characters kept of a text of n characters and width p in the width a, before "...":
  // n - (p - a) / (p / n) - 3, with p / n at least 1, limited to 0..n.
  static int KeptCharacters(int n, int p, int a);

  // --- The worker ---
  int Run() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  enum Line : int {
    PRESENT_TIME, PRESENT_NAME, PRESENT_TEXT, FOLLOW_TIME, FOLLOW_NAME, FOLLOW_TEXT,
    PROGRESS_LINE, PROGRESS_TIME, LINE_COUNT
  };
  // Draws into the target: opaque as the pane, or as the on-screen display.
  void Draw(QPainter& target, BOOL opaque);
  void RequestRepaint(BOOL repaint);
  void StartInfoThread();
  void StopInfoThread();
  void ForwardKey(QKeyEvent* event);

  CProgramServices& m_services;
  mutable std::recursive_mutex m_Lock;
  QFont m_fontLarge, m_fontSmall;
  std::string m_strLines[LINE_COUNT];
  int m_nPercent = -1;
  int m_nAudioMark = 0;
  int m_nPictureFormat = 0;
  ChannelInfo m_ChannelInfo{};
  int m_nTimerState = 0;
  std::string m_strTimerText;
  HitRect m_rectBar, m_rectDolby, m_rectMhp;
  QImage m_picture;  // the drawing's own picture, guarded by m_Lock
  std::atomic<DWORD> m_dwLastDraw{0};
  std::atomic<int> m_bStopThread{0};
  // The worker's end is traced once: by the worker, or by the stop when the thread ended
  // between two passes.
  std::atomic<bool> m_bEndTraced{false};
  void TraceEnd();
  std::atomic<int> m_nPendingSeek{-1};
  std::atomic<int> m_bRepaintQueued{0};
};

// Makes the info view inside the parent (it registers itself in the services object) and
// hands back its widget; view receives its interface.
QWidget* CreateInfoView(CProgramServices& services, QWidget* parent, IBDAInfoView*& view);
