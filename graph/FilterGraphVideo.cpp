// The graph's picture in its video window: attachment, sound on and off, the aspect and cut
// placement, full screen, the picture-format check and the OSD.
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "foundation/Trace.h"
#include "graph/FilterGraph.h"
#include "graph/GraphVideo.h"
#include "graph/VideoPlacement.h"
#include "platform/media/IAudioRenderer.h"
#include "platform/media/ISourceOsd.h"
#include "platform/media/IVideoRenderer.h"
#include "seams/CommandCodes.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"

namespace media = platform::media;

namespace {

// Before the run's first picture the size is not known yet, which is no failure.
void NoPictureSize(media::Result read, const char* text) {
  if (read == media::Result::NotAvailable)
    TraceInfo("%s", text);
  else
    TraceErr("%s", text);
}

constexpr int kEdgeLeft = 1;
// Left, top, right and bottom as shares of the picture, the same order SetOSDWindow uses for its
// info and tree rectangles. It is used for a window that is neither of these, and for no window.
constexpr float kOsdDefault[4] = {0.005f, 0.005f, 0.995f, 0.995f};

// Window flags change only when they must: a change hides a shown window.
void SetWindowFlag(QWidget* window, Qt::WindowType flag, bool on) {
  if (window->windowFlags().testFlag(flag) == on) return;
  window->setWindowFlag(flag, on);
}

// Null without services or without a view. SetOSDWindow compares only a non-null window with it,
// so a missing view matches nothing.
QWidget* InfoViewWidget(CProgramServices* services) {
  IBDAInfoView* view = services ? services->m_pInfoView.load() : nullptr;
  return view ? view->GetWidget() : nullptr;
}

QWidget* TreeViewWidget(CProgramServices* services) {
  IBDATreeView* view = services ? services->m_pTreeView.load() : nullptr;
  return view ? view->GetWidget() : nullptr;
}

}  // namespace

media::IVideoRenderer* CFilterGraph::VideoRendererInterface() {
  // The renderer kept by the loaders is asked first; the search through the graph covers a missing
  // or unsuitable one. Callers still check the result for null.
  if (m_pVideoRenderer)
    if (auto* renderer = m_pVideoRenderer->Query<media::IVideoRenderer>()) return renderer;
  return FindInterface<media::IVideoRenderer>();
}

// The order matters: the members are stored first because later picture-format checks read them,
// and the renderer is attached to the widget before SetFullSreen places the picture in it. Without
// a frame or view the members stay set, but nothing is attached and the sound is not touched.
void CFilterGraph::SetVideoWnd(IVideoWnd* window, BOOL mainGraph, BOOL fullScreen) {
  m_bMainGraph = mainGraph;
  m_pVideoWnd = window;
  IMainFrame* frame = GraphMainFrame();
  if (!frame || !frame->GetTelvanaView()) {
    TraceErr("Error: MainWnd or View not found");
    return;
  }
  QWidget* widget = window ? window->GetWidget() : nullptr;
  SetVideoWindow(widget);
  (void)SetFullSreen(widget, fullScreen);
  UpdateInfo();
  ISoundMixer* mixer = glbSettings ? glbSettings->GetSoundMixer() : nullptr;
  // A graph that is not the main one is silent. The main one sounds unless the mixer is muted, and
  // a missing mixer counts as not muted.
  SetAudible(mainGraph && !(mixer && mixer->GetMute()));
}

void CFilterGraph::SetVideoWindow(QWidget* window) {
  if (!IsRendererType(m_nRendererType)) {
    TraceErr("CFilterGraph::SetVideoWindow: Invalid VideoRender");
    return;
  }
  media::IVideoRenderer* renderer = VideoRendererInterface();
  if (!renderer) {
    TraceErr("QueryInterface IVideoWindow Failed");
    return;
  }
  if (!window) {
    // A missing window is an error only for a graph with video; otherwise there is no picture to
    // show and a plain message is enough.
    if (HasVideo())
      TraceErr("Unable to set video window");
    else
      TraceMsg("Unable to set video window");
    return;
  }
  m_pVideo->Attach(renderer, window);
}

// The Dolby pin is switched first and also when no audio renderer is found. Volume 0 is the "on"
// value here and not silence; silence is kSilence.
void CFilterGraph::SetAudible(BOOL on) {
  (void)SwitchDolbyPin(on);
  auto* sound = FindInterface<media::IAudioRenderer>();
  if (!sound) {
    TraceErr("QueryInterface IBasicAudio Failed");
    return;
  }
  (void)sound->SetVolume(on ? 0 : media::IAudioRenderer::kSilence);
}

// Besides reading the picture size, this places the picture: PlaceVideo computes the placement for
// a window of cx by cy and m_pVideo applies it. Returns 0 when placed and 1 when the renderer type
// is invalid or no size could be read.
LONG CFilterGraph::GetVideoSize(int cx, int cy) {
  if (!IsRendererType(m_nRendererType)) {
    TraceErr("CFilterGraph::GetVideoSize: Invalid VideoRender");
    return 1;
  }
  media::IVideoRenderer* renderer = VideoRendererInterface();
  media::PictureSize size;
  // A missing renderer is given the result Fail, so NoPictureSize traces it as an error, while
  // NotAvailable before the first picture gives only an information line.
  const media::Result read = renderer ? renderer->GetPictureSize(&size) : media::Result::Fail;
  if (!renderer || media::Failed(read)) {
    NoPictureSize(read, "CFilterGraph::SetBasicVideo: Error get GetVideoSize");
    return 1;
  }
  VideoPlacementInput in;
  in.pictureWidth = size.width;
  in.pictureHeight = size.height;
  // The ratio is taken over only as a whole pair; with either part zero or negative the defaults
  // of VideoPlacementInput stay.
  if (size.aspectX > 0 && size.aspectY > 0) {
    in.aspectX = size.aspectX;
    in.aspectY = size.aspectY;
  }
  in.windowWidth = cx;
  in.windowHeight = cy;
  in.fullScreen = m_bFullScreen;
  in.cutModeWord = glbSettings ? glbSettings->CutMode.load() : 0;
  in.osdShown = IsOSDShown();
  if (in.fullScreen)
    TraceMsg("\nTRACE: cx = %d cy = %d \t AspectX = %d AspectY = %d !", cx, cy, in.aspectX,
             in.aspectY);
  const VideoPlacement placement = PlaceVideo(in);
  // Only full screen writes the cut mode word back to the settings. Placing the picture in an
  // ordinary window reads the setting but leaves it alone.
  if (in.fullScreen) {
    if (glbSettings) glbSettings->CutMode = placement.cutModeWord;
    TraceInfo("%s", CutModeTrace(placement.cutMode));
  }
  m_pVideo->Place(placement, size.width, size.height);
  return 0;
}

LONG CFilterGraph::SetFullSreen(QWidget* window, BOOL full) {
  if (!IsRendererType(m_nRendererType)) {
    TraceErr("CFilterGraph::SetFullSreen: Invalid VideoRender");
    return 0;
  }
  if (!window) {
    TraceErr("QueryInterface IVideoWindow Failed");
    return 1;
  }
  // Set before GetVideoSize, which reads it to choose the placement. For the same reason the
  // window gets its new geometry first and the picture is placed last in both branches.
  m_bFullScreen = full;
  LONG result;
  if (full) {
    CoverScreen(window);
    window->setCursor(Qt::BlankCursor);
    result = GetVideoSize(window->width(), window->height());
  } else {
    ReturnFromScreen(window);
    // ReturnFromScreen returns early for a window that never left a pane, so the flag is cleared
    // here for that case. Clearing it hides the window, hence the show that follows.
    SetWindowFlag(window, Qt::WindowStaysOnTopHint, false);
    window->show();
    window->unsetCursor();
    result = GetVideoSize(window->width(), window->height());
    IMainFrame* frame = GraphMainFrame();
    if (frame && glbSettings->WndMainOnTop == 1)
      frame->PostFrameMessage(glbSettings->m_uMsgExecCmd, CMD_MAINONTOPON, 0);
  }
  return result;
}

void CFilterGraph::CoverScreen(QWidget* window) {
  // The screen the window is on, not the first one.
  const QScreen* screen = window->screen();
  const QRect area = screen ? screen->geometry() : window->geometry();
  // A window already detached is top-level, so a repeated call, such as the one from
  // ApplyPictureFormat during full screen, skips this block and does not overwrite the saved home
  // and place.
  if (!window->isWindow()) {
    // A pane clips its children: the picture leaves it for a window of its own, owned by the
    // frame, without a caption or border.
    m_pFullScreenHome = window->parentWidget();
    // The geometry is relative to the parent, so it has to be read before setParent and is valid
    // again only once ReturnFromScreen has put the window back into the same parent.
    const QRect place = window->geometry();
    m_nFullScreenPlace[0] = place.left();
    m_nFullScreenPlace[1] = place.top();
    m_nFullScreenPlace[2] = place.width();
    m_nFullScreenPlace[3] = place.height();
    window->setParent(window->window(), Qt::Window | Qt::FramelessWindowHint);
  }
  SetWindowFlag(window, Qt::WindowStaysOnTopHint, true);
  window->setGeometry(area);
  // The flag change above may have hidden a window that is already full screen, so visibility is
  // tested as well as the state.
  if (!window->isFullScreen() || !window->isVisible()) window->showFullScreen();
  window->raise();
  // Keys (Escape) go to the picture now.
  window->activateWindow();
  window->setFocus(Qt::OtherFocusReason);
}

// Harmless to call twice: ToggleFullScreen calls it directly and again through SetFullSreen, and
// the second call finds no home and stops. A window that was top-level from the start only leaves
// the full-screen state.
void CFilterGraph::ReturnFromScreen(QWidget* window) {
  if (window->isFullScreen()) window->showNormal();
  QWidget* home = m_pFullScreenHome;
  if (!home) return;
  m_pFullScreenHome = nullptr;
  SetWindowFlag(window, Qt::WindowStaysOnTopHint, false);
  window->setParent(home, Qt::Widget);
  window->setGeometry(m_nFullScreenPlace[0], m_nFullScreenPlace[1], m_nFullScreenPlace[2],
                      m_nFullScreenPlace[3]);
  // Qt hides a widget when its parent changes, so it must be shown again.
  window->show();
}

void CFilterGraph::ToggleFullScreen(QWidget* window) {
  IMainFrame* frame = GraphMainFrame();
  if (!frame || !window || !glbSettings) return;
  QWidget* frameWindow = frame->GetFrameWindow();
  // The flag picks the direction. It is changed by SetFullSreen, which both branches call last, so
  // the state saved on entry is the one restored on leaving.
  if (!m_bFullScreen) {
    // Saved before the commands below switch both panes on; leaving uses these values to hide the
    // panes that were off.
    m_nSavedInfoMain = glbSettings->InfoMain;
    m_nSavedTreeMain = glbSettings->TreeMain;
    const int mode = frame->GetVideoWndMode();
    m_bSavedUndocked = mode == 1 || mode == 2;
    if (m_bSavedUndocked) {
      frame->DockWindow(0);
      SetWindowFlag(window, Qt::FramelessWindowHint, true);
      window->move(0, 0);
    }
    // The panes drawn as OSD must be there.
    frame->ExecCommand(CMD_TREEON);
    frame->ExecCommand(CMD_INFOON);
    if (frameWindow) frameWindow->setGeometry(0, 0, glbSettings->TreeSplit + 720, 576);
    (void)SetFullSreen(window, TRUE);
    return;
  }
  // Back into its pane first: the panes and the frame are restored around it.
  ReturnFromScreen(window);
  // Only panes that were off are switched off again: with a saved tree of 0 and info of 1, just
  // CMD_TREEOFF runs.
  if (m_nSavedTreeMain == 0) frame->ExecCommand(CMD_TREEOFF);
  if (m_nSavedInfoMain == 0) frame->ExecCommand(CMD_INFOOFF);
  // Written after the commands, so the settings end with the saved values whatever the commands
  // did to them.
  glbSettings->TreeMain = m_nSavedTreeMain;
  glbSettings->InfoMain = m_nSavedInfoMain;
  if (m_bSavedUndocked) {
    frame->UndockWindow(0);
    SetWindowFlag(window, Qt::FramelessWindowHint, false);
    window->move(500, 400);
  } else if (frameWindow) {
    // The setting holds edges while Qt wants a size: edges 100, 50, 900, 650 give a frame of 800
    // by 600 at 100, 50.
    const WindowRect& r = glbSettings->MainRect;
    frameWindow->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  (void)SetFullSreen(window, FALSE);
}

// Fills values[0] with the wide state and values[1] with the audio format; values may be null when
// only the format check is wanted. Without video or a known picture size, values[0] stays 0 and no
// check is made.
void CFilterGraph::GetPreferredAspectRatio(int* values, BOOL force) {
  if (values) {
    values[0] = 0;
    values[1] = m_nAudioFormat;
  }
  if (!HasVideo()) return;
  media::IVideoRenderer* renderer = VideoRendererInterface();
  media::PictureSize size;
  const media::Result read = renderer ? renderer->GetPictureSize(&size) : media::Result::Fail;
  if (!renderer || media::Failed(read)) {
    NoPictureSize(read, "CFilterGraph::GetPreferredAspectRatio: Error get GetVideoSize");
    return;
  }
  int width = size.width > 0 ? size.width : 1, height = size.height > 0 ? size.height : 1;
  // 4:3 stands when the stream gives no usable ratio, and for analog graphs whatever ratio is
  // reported.
  int x = 4, y = 3;
  if (size.aspectX > 0 && size.aspectY > 0 && GetTypeGraph() != GRAPH_ANALOG) {
    x = size.aspectX;
    y = size.aspectY;
  }
  // An analog picture's width is derived from its height at 4:3: 576 lines give 4 * 576 / 3 = 768.
  // Multiplying first keeps the integer division from losing more than the final fraction.
  if (GetTypeGraph() == GRAPH_ANALOG) width = 4 * height / 3;
  if (values) values[0] = CalcWideState(x, y);
  // The numbers are captured by value because the locals may be gone when the call runs.
  // ApplyPictureFormat touches widgets, which Qt allows only on the GUI thread.
  m_pVideo->OnGuiThread(
      [this, width, height, x, y, force] { ApplyPictureFormat(width, height, x, y, force); });
}

void CFilterGraph::RequestAspectReset() {
  m_pVideo->OnGuiThread([] {
    if (glbSettings) glbSettings->ResetAspectRatio();
  });
}

// Compares the picture with the format remembered in the settings and lays the window out again on
// a difference. If 4:3 is remembered and 16:9 arrives, it is stored and applied; the same 16:9
// next time ends at the early return.
void CFilterGraph::ApplyPictureFormat(int width, int height, int x, int y, BOOL force) {
  if (!glbSettings) return;
  const bool ratioChanged = x != glbSettings->m_nAspectX || y != glbSettings->m_nAspectY;
  const bool sizeChanged = width != glbSettings->m_nVideoWidth ||
                           height != glbSettings->m_nVideoHeight;
  if (ratioChanged || force) TraceMsg("Info: Ratio Changed X = %d Y = %d!", x, y);
  if (sizeChanged || force) TraceMsg("Info: VideoSize Changed W = %d  H = %d !", width, height);
  // A forced pass lays out again without touching the remembered format, so a real change is still
  // noticed by the next unforced call.
  if (!force) {
    glbSettings->m_nAspectX = x;
    glbSettings->m_nAspectY = y;
    glbSettings->m_nVideoWidth = width;
    glbSettings->m_nVideoHeight = height;
  }
  if (!ratioChanged && !sizeChanged && !force) return;
  IMainFrame* frame = GraphMainFrame();
  if (!frame) {
    TraceMsg("Info: Invalid window (pMainWnd)!");
    return;
  }
  QWidget* widget = m_pVideoWnd ? m_pVideoWnd->GetWidget() : nullptr;
  if (!widget) {
    TraceMsg("Info: Invalid window (m_pVideoWnd)!");
    return;
  }
  ITelvanaView* view = frame->GetTelvanaView();
  if (!view) {
    TraceMsg("Info: Ratio changed, but not resized!");
    return;
  }
  if (m_bFullScreen) {
    (void)SetFullSreen(widget, TRUE);
  } else if (!m_pVideoWnd->IsDocked() || !m_bMainGraph) {
    // The window keeps its width; its height follows the ratio.
    QRect area = widget->geometry();
    m_pVideoWnd->KeepAspectRatio(kEdgeLeft, area);
    widget->setGeometry(area);
    (void)SetFullSreen(widget, FALSE);
  } else {
    // A docked window of the main graph is sized by the view, which also has the other panes to
    // fit. SetFullSreen then places the picture in the resulting size.
    view->SetVideoPictureRatio(widget, x, y, 0, 0);
    (void)SetFullSreen(widget, FALSE);
  }
}

// Shows the window as OSD, or stops the OSD when it is null. The rectangle depends on which window
// it is, and the null case passes alpha 0.
void CFilterGraph::SetOSDWindow(QWidget* window, BOOL remember) {
  float rect[4] = {kOsdDefault[0], kOsdDefault[1], kOsdDefault[2], kOsdDefault[3]};
  float alpha = 0;
  if (window) {
    const int w = window->width(), h = window->height();
    // Windows are only scaled down, each side by itself: one twice as wide as the canvas gets sx
    // 0.5, a smaller one keeps 1.
    const float sx = w > CGraphVideo::kCanvasWidth ? float(CGraphVideo::kCanvasWidth) / w : 1.f;
    const float sy =
        h > CGraphVideo::kCanvasHeight ? float(CGraphVideo::kCanvasHeight) / h : 1.f;
    // The share of the canvas the window's image takes (in floating point: an integer quotient
    // is 0 for any window smaller than the canvas).
    const float rx = sx * w / CGraphVideo::kCanvasWidth;
    const float ry = sy * h / CGraphVideo::kCanvasHeight;
    if (window == InfoViewWidget(Services())) {
      // The info picture at the bottom.
      const float info[4] = {0.03f, 1 - ry - 0.03f, 0.985f, 2 - ry - 0.03f};
      // The rectangle keeps a height of 1 and is pushed down until the image ends 0.03 above the
      // bottom: with ry 0.25 it runs from 0.72 to 1.72, and the image ends at 0.97.
      std::copy(info, info + 4, rect);
      TraceMsg("OSD_WND\t -Info-");
    } else if (window == TreeViewWidget(Services())) {
      // The tree at the right.
      const float left = 1 - (rx + 0.05f);
      // The width stays 0.95 and the left edge moves with the image: rx 0.25 gives 0.70 to 1.65,
      // past the right edge of the picture.
      const float tree[4] = {left, 0.05f, left + 0.95f, 1};
      std::copy(tree, tree + 4, rect);
      TraceMsg("OSD_WND -Tree-");
    } else {
      TraceMsg("OSD_WND -Other-");
    }
    alpha = glbSettings ? float(glbSettings->SetAlphaOSD(glbSettings->AlphaOSD)) : 1.f;
  } else {
    TraceMsg("OSD_WND -Null-");
  }
  auto* osd = m_pSourceOSD ? m_pSourceOSD->Query<media::ISourceOsd>() : nullptr;
  if (!osd) {
    TraceErr("Can't get interface ISourceOSD.");
    return;
  }
  if (!window)
    m_pVideo->StopOsd();
  else if (!m_pVideo->StartOsd(window, osd))
    TraceErr("Can't start the OSD.");
  // Reached only once the OSD source was found, but also after a failed start, so the remembered
  // window is the one asked for and not proof of a running OSD.
  if (remember) m_pOSDWnd = window;
  if (SetParamOSD(1, alpha, rect) != 0) TraceErr("Can't SetParamOSD.");
}

// The stream number is only checked against m_nStreamCount and is not passed on. rect must hold
// four values; 0 means the parameters were handed to m_pVideo, 1 that a check failed.
LONG CFilterGraph::SetParamOSD(int stream, float alpha, const float* rect) {
  if (stream > m_nStreamCount) {
    TraceErr("CFilterGraph::SetParamOSD: Invalid Param");
    return 1;
  }
  if (!m_pVideoRenderer || !rect) {
    TraceErr("CFilterGraph::SetParamOSD: Invalid Pointer");
    return 1;
  }
  if (!IsRendererType(m_nRendererType)) {
    TraceErr("CFilterGraph::SetParamOSD: Invalid VideoRender");
    return 1;
  }
  m_pVideo->SetOsdParams({rect[0], rect[1], rect[2], rect[3]}, alpha);
  return 0;
}
