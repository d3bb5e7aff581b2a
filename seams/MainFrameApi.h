// What the code below the application shell calls of the application object and the main
// window, and the types of the other main objects the settings object points to. The shell's
// classes derive from these (the application object also from the Qt application class, so
// that it can be found as the current application) and register themselves in the settings
// object when they are created; each clears its pointer when it is destroyed.
//
// Threads: every operation runs on the GUI thread unless it says otherwise. None may be called
// after the object cleared its pointer in the settings object.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"

class CBdaProgItem;
class IFilterGraph;
class ITreeItem;
struct ChannelInfo;
struct PROGRAM_INFO;
class ITelvanaView;
class QRect;
class QWidget;

// The application object.
class ITelvanaApp {
 public:
  // The graph of picture-in-picture slot 1 to 4, or null; another index traces
  // "Error: Invalid PIP Index!" and gives null. The graph stays valid until the GUI thread
  // returns to its event loop.
  virtual IFilterGraph* GetPipGraph(int pip) = 0;
  // TRUE when the graph of any slot records.
  virtual BOOL IsAnyGraphRecording() = 0;
  // The slot lock (recursive), for a worker thread that uses a slot's graph: held around the
  // use, the GUI thread cannot free the graph meanwhile. Any thread; Unlock by the locker.
  virtual void LockGraphs() = 0;
  virtual void UnlockGraphs() = 0;
  // Gives the current slot (setting "LastPIP") a graph of the type (1 digital, 2 analog,
  // 4 network, 8 play) with the channel record; TRUE when a graph holds it afterwards. GUI thread.
  virtual BOOL UpdateGraph(int type, ChannelInfo info) = 0;
  // Switches the picture of the graph in slot n (1..4) on or off (with toggle: the opposite of
  // its present state). Nothing without a graph there. GUI thread.
  virtual void SetPipVideoRender(int pip, BOOL on, BOOL toggle) = 0;

 protected:
  ~ITelvanaApp() = default;
};

// Holds the application's slot lock for its scope; nothing without an application.
class GraphSlotLock {
 public:
  explicit GraphSlotLock(ITelvanaApp* app) : m_app(app) {
    if (m_app) m_app->LockGraphs();
  }
  ~GraphSlotLock() {
    if (m_app) m_app->UnlockGraphs();
  }
  GraphSlotLock(const GraphSlotLock&) = delete;
  GraphSlotLock& operator=(const GraphSlotLock&) = delete;

 private:
  ITelvanaApp* m_app;
};

// The main window.
class IMainFrame {
 public:
  // Slots of the two settings pages that learn keys (see SetKeyPageWindow).
  enum KeyPage : int { KEYPAGE_REMOTE = 0, KEYPAGE_KEYBOARD = 1 };

  // Runs a command of the dispatcher at once.
  virtual void ExecCommand(UINT command) = 0;
  // Queues one of the program's registered messages for the window; it is handled on the GUI
  // thread after the caller returned. Any thread may call it; it never blocks. FALSE when the
  // message cannot be queued.
  virtual BOOL PostFrameMessage(UINT message, uint64_t wParam, int64_t lParam) = 0;
  // Creates the CAM dialog (hidden and disabled) and stores it in the settings object; does
  // nothing when it exists. DestroyCamDlg closes it and clears the settings' pointer.
  virtual void CreateCamDlg() = 0;
  virtual void DestroyCamDlg() = 0;
  // A key page stores its window here while it is open (null when it closes); while the
  // settings dialog is open, remote keys go to the remote page's window instead of the
  // dispatcher.
  virtual void SetKeyPageWindow(KeyPage page, QWidget* window) = 0;

  // What the graphs call (CNullMainFrame in NullSeams.h answers them as a frame without video
  // windows, views and message boxes).

  // Handles one of the program's registered messages at once, as PostFrameMessage would later.
  // GUI thread only (other threads post).
  virtual void SendFrameMessage(UINT message, uint64_t wParam, int64_t lParam) = 0;
  // Queues a modal warning box without owner with the texts of the two language keys; the GUI
  // thread shows it after the caller returned. Any thread; never blocks. FALSE when it cannot be
  // queued.
  virtual BOOL PostMessageBox(const char* textKey, const char* titleKey) = 0;
  // The same with a text made already (the title still a language key).
  virtual BOOL PostMessageText(const std::string& /*text*/, const char* /*titleKey*/) {
    return FALSE;
  }
  // Puts the window of a dock slot (0 the main video window, 1 the teletext window) into the
  // video view, or takes it out into a window of its own. FALSE without a window in the slot.
  virtual BOOL DockWindow(int slot) = 0;
  virtual BOOL UndockWindow(int slot) = 0;
  // How the main video window is shown: 0 docked in the frame, 1 a separate window, 2 video only.
  virtual int GetVideoWndMode() = 0;
  // The frame's own window, for moving and sizing it; null without one.
  virtual QWidget* GetFrameWindow() = 0;
  // The video view; null before it exists (also in a frame without views).
  virtual ITelvanaView* GetTelvanaView() = 0;

  // Forwarders to the info view; nothing without the view. GUI thread only.
  virtual void SetEpgInfoValid(BOOL valid) = 0;
  // The guide's present/following pair (count 2), shown only while the guide info is valid.
  virtual void SetInfoEpgEvents(const PROGRAM_INFO* events, int count, BOOL repaint) = 0;
  // A play graph's file position.
  virtual void SetInfoProgram(const PROGRAM_INFO* info) = 0;
  // Picture-format code and audio mark.
  virtual void SetInfoStreamFormat(int pictureFormat, int audioMark) = 0;
  virtual void SetInfoChannel(const ChannelInfo& info) = 0;
  // Clears the guide's present/following and the info view.
  virtual void ResetInfo() = 0;
  // What the MHP launcher asks while the browser holds the receiver: the worker stops (within
  // the time-out) and later starts again at normal priority; OnMhpEnded reports that the launcher
  // has finished and the TV is back, or was never released. GUI thread only.
  virtual void StopWorkerThread(DWORD timeoutMs) = 0;
  virtual void RestartWorkerThread() = 0;
  virtual void OnMhpEnded() = 0;

  // Any thread (the teletext filter's): hands a page record of the digital graph's teletext to
  // the teletext window when it exists. Must return quickly and must not touch widgets.
  virtual void OnTeletextPage(const BYTE* data, WORD length) = 0;

  // --- Tree commands ---
  // Tunes the item the tree hands over (a click on it, the last programme at start, a dialog's
  // retune): the tuning command with the flag (on a folder: TRUE opens or closes it, FALSE opens
  // it) and the item, which becomes the tree's current one. GUI thread only.
  virtual void ExecCmdSetTreeItem(BOOL flag, ITreeItem* item) = 0;
  // Switches the current graph to the PIDs of the item's service record (kind 2: the audio
  // track the tree's menu chose; ac3: the AC-3 track is heard). The tree calls it only for the
  // item the current graph was tuned to. GUI thread only.
  virtual void ChangeItemPIDs(int kind, ITreeItem* item, BOOL ac3) = 0;

 protected:
  ~IMainFrame() = default;
};

// A video window of the main frame: the main picture's (docked over the video view, separate or
// alone) or a picture-in-picture window. A graph draws its picture into the window's widget,
// which is a top-level window (the docked one floats over the view). GUI thread only.
class IVideoWnd {
 public:
  virtual QWidget* GetWidget() = 0;
  // Fits the rectangle (screen coordinates) to the picture ratio while the user drags the edge
  // (1 left, 2 right, 3 top, 4 top-left, 5 top-right, 6 bottom, 7 bottom-left, 8 bottom-right).
  virtual void KeepAspectRatio(int edge, QRect& rect) = 0;
  // Docked in the main frame's first dock slot (over the video view).
  virtual BOOL IsDocked() = 0;

 protected:
  ~IVideoWnd() = default;
};

// The other main objects. The settings object only keeps them; their users add what they call.
class ITelvanaDoc {
 public:
  // Saves the channel list file when it changed (the scans call it after they changed the
  // tree). FALSE when it could not be written.
  virtual BOOL SaveModified() = 0;

 protected:
  ~ITelvanaDoc() = default;
};
// A channel tree item (or node) as the settings pages use it. Owned by the channel tree.
// Item type codes.
enum ITEM_TYPE : int {
  ITEM_NONE = 0,
  ITEM_DIGITAL = 1,
  ITEM_ANALOG = 2,
  ITEM_INPUT = 3,
  ITEM_PLAY = 4,
  ITEM_NETWORK = 5,
};

class ITreeItem {
 public:
  // The display name and the item's key (the service key of digital and network items).
  virtual std::string GetName() const = 0;
  virtual std::string GetKey() const = 0;
  // The EPG-favourite flag, 0 or 1.
  virtual int GetEPGFavorite() const = 0;
  virtual void SetEPGFavorite(int flag) = 0;
  // Whether the item delivers pictures, and whether it is an H.264 service: the job dialog
  // names recordings by them.
  virtual BOOL HasVideo() const = 0;
  virtual BOOL IsH264() const = 0;
  // The item's type (ITEM_TYPE). The job dialog names an analog channel's recording as the
  // program stream it always is.
  virtual int GetItemType() const = 0;
  // The service record of a digital (card) item; null for every other item.
  virtual CBdaProgItem* GetDigitalRecord() = 0;

 protected:
  ~ITreeItem() = default;
};

// One row that the channel tree hands out for a list: the item and the row's text.
struct TreeListRow {
  ITreeItem* item;
  std::string text;
};

// A channel list read from a file into a tree of its own, not yet shown.
class IChannelList {
 public:
  virtual ~IChannelList() = default;
};

// The channel tree (the channel management's tree; CNullTreeView in NullSeams.h is a tree without
// items and files).
class IBDATreeView {
 public:
  enum : int { TREE_HIDDEN = 0, TREE_VISIBLE = 1 };
  static constexpr size_t FILTER_SIZE = 19;
  using ListFilter = std::array<int, FILTER_SIZE>;

  // The hidden tree's root of an item type (1 digital, 5 network), or null.
  virtual ITreeItem* GetHiddenRoot(int itemType) = 0;
  // The item of the node selected in the visible tree, or null.
  virtual ITreeItem* GetCurrSelTreeItem() = 0;
  // The item of the hidden (TREE_HIDDEN) or visible tree whose key equals the text, or null.
  virtual ITreeItem* FindTreeItemByKey(int tree, const std::string& key) = 0;
  // For every item under the node: clears its EPG-favourite flag, and sets it again on an item
  // without children whose key equals (exactly) one of the settings object's guide favourites.
  virtual void MarkEPGFavorites(ITreeItem* node) = 0;
  // Appends a row for every leaf under the node that passes the list filter: the item and its
  // name (its favourite name when filter[3] is set; filter[18] leaves out items that carry the
  // EPG-favourite flag); FALSE when the node is missing.
  virtual BOOL FillListWithItems(ITreeItem* node, std::vector<TreeListRow>& rows,
                                 const ListFilter& filter) = 0;
  // Writes the text channel list; 1 on success, 0 on failure.
  virtual BOOL ExportChannellsit(const std::string& path) = 0;
  // Reads a channel list file (outside input: every count checked) into a tree of its own;
  // null, traced, when the file cannot be opened or holds no valid list. The shown trees are
  // not touched.
  virtual std::unique_ptr<IChannelList> ReadListFile(const std::string& path) = 0;
  // Replaces the items of the visible and the hidden tree with those of a list read before.
  virtual void ReplaceTrees(std::unique_ptr<IChannelList> list) = 0;
  // Rebuilds the visible tree from the hidden one with the settings' display filters (analog
  // TV only when analogTV is set) and gives it the focus; nothing before the tree is set up.
  virtual void RefreshVisibleTree(BOOL analogTV) = 0;
  // Writes the channel list file; FALSE when it cannot be written.
  virtual BOOL SaveListFile(const std::string& path) = 0;
  // The document's open at start: reads the list file into the trees; FALSE when the file
  // could not be read whole (what can be kept of it stays, see the channel tree).
  virtual BOOL LoadListFile(const std::string& path) = 0;
  // The save at exit, which leaves out what is found again at the next start.
  virtual BOOL SaveListFileOnClose(const std::string& path) = 0;
  // The view's widget (the OSD draws it over the picture); null for a tree without one.
  virtual QWidget* GetWidget() = 0;

 protected:
  ~IBDATreeView() = default;
};
// The info view below the picture (CNullInfoView in NullSeams.h is a view that shows nothing).
// The setters may be called from any thread (the view locks its data); with repaint, the view is
// drawn again soon, at most about three times a second.
class IBDAInfoView {
 public:
  // The view's widget (the OSD draws it over the picture); null for a view without one.
  virtual QWidget* GetWidget() = 0;
  // The channel record of the tuned service (name, channel number, MHP, H.264 and scrambling).
  virtual void SetChannel(const ChannelInfo& info, BOOL repaint) = 0;
  // Picture format (1 4:3, 2 16:9, 3 21:10, else unknown) and audio mark (1 the service has
  // AC-3, 2 AC-3 is heard, else none).
  virtual void SetStreamFormat(int pictureFormat, int audioMark, BOOL repaint) = 0;
  // The channel-number entry ("-", "--" or the digits typed) shown before the name.
  virtual void SetStatusText(const char* text, BOOL repaint) = 0;
  // The count-down text shown instead of the clock while the timer state is not 0.
  virtual void SetTimerText(const char* text) = 0;
  // 0 shows the clock; the timer text is emptied.
  virtual void SetTimerState(int state) = 0;
  // The guide's present (record 0) and following (record 1) event; the number taken.
  virtual int SetEpgEvents(const PROGRAM_INFO* events, int count, BOOL repaint) = 0;
  // A play graph's position bar and times; null clears the programme lines.
  virtual void SetProgramInfo(const PROGRAM_INFO* info, BOOL repaint) = 0;
  // Empties the channel record, the formats and the programme lines.
  virtual void ClearInfo(BOOL repaint) = 0;
  // The programme lines say there is no signal; ClearSignalLines empties them again.
  virtual void ShowNoSignal(BOOL repaint) = 0;
  virtual void ClearSignalLines(BOOL repaint) = 0;
  // A file title for a recording from the present programme (else the channel name), with
  // the characters a file name cannot hold replaced by "_", at most maxLength characters.
  // FALSE when neither is known: the title is then "RecordFile".
  virtual BOOL GetRecordFileTitle(std::string& title, int maxLength) = 0;
  // Asks for a drawing (throttled); any thread.
  virtual void Repaint() = 0;

 protected:
  ~IBDAInfoView() = default;
};
// The video view: the pane in which the docked main picture is shown.
class ITelvanaView {
 public:
  // Places the window centred over the view at the ratio x:y, as large as the view allows;
  // width and height 0 stand for the view's client size. Nothing moves without a window or view.
  virtual void SetVideoPictureRatio(QWidget* window, int x, int y, int width, int height) = 0;

 protected:
  ~ITelvanaView() = default;
};
// The channel parameter dialog that stays open beside the main window (at most one, kept in the
// settings object); the tuning and the channel steps show the selected service in it.
class IParameterDlg {
 public:
  // Shows the service of the item: the record's values (null: the item's own record); network
  // type 0 stands for the record's own. A null item does nothing.
  virtual void UpdateDVBParam(int networkType, ITreeItem* item, CBdaProgItem* record) = 0;

 protected:
  ~IParameterDlg() = default;
};
