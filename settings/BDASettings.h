// The settings object: every option of the TV program with its default, the receiver list,
// the LNB map, the derived paths, the registered message ids, the run-time state words, and the
// pointers through which every part of the program reaches the main objects and the current
// graphs. There is one, glbSettings, made by CreateSettings in main() after the Qt application
// object and destroyed by DestroySettings before it.
//
// Options are public members named after their registry values (a value name that is no C++
// name loses its dot: "TypeH.264Decoder" is TypeH264Decoder, "ShowH.264" ShowH264).
//
// Threads: options, pointers and strings are written on the GUI thread (start-up, loading, the
// settings dialog, command handlers, the objects that register themselves). Worker threads
// (graphs, guide collector, infrared receivers, mailbox reader) read the numeric options, the
// message ids and the pointers, and the graph threads write the measured video size and aspect
// ratio: all of these are atomic (RelaxedValue, std::atomic), the state words are changed with
// atomic or/and. Strings, rectangles, the receiver list and the LNB map belong to the GUI
// thread alone; a worker that needs them posts to the GUI thread.
#pragma once

#include <atomic>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver/BdaApi.h"
#include "platform/core/Types.h"
#include "settings/EpgHelperApi.h"
#include "settings/ProgramServices.h"
#include "settings/RelaxedValue.h"
#include "settings/RemoteCtrlApi.h"
#include "settings/SoundMixerApi.h"

class CDeviceInstanceCheck;
class IFilterGraph;
class CInstanceMessages;
class CLnb;
class CParamDevice;
class CProfileSection;
class ICamDlg;
class IKeyboardTransTable;
class IMainFrame;
class IRemoteTransTable;
class IScreenSaverControl;
class ITelvanaApp;
struct CountryParam;

// A window rectangle in screen pixels.
struct WindowRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// A cursor as the settings remember it: a Qt cursor shape, or kNoCursor.
using CursorHandle = int;
constexpr CursorHandle kNoCursor = -1;

// Bits of the first run-time state word (the second has none yet).
enum StateFlag1 : DWORD {
  STATE_SLEEP_RUNNING = 0x1,      // sleep timer running
  STATE_SLEEP_BLINK = 0x2,        // sleep timer blink phase
  STATE_CLOSE_DUE = 0x4,          // close count-down due (after-action pending)
  STATE_USER_RECORDING = 0x8,     // a recording runs that no job started (manual, time shift)
  STATE_COUNTDOWN_RUNNING = 0x10, // close count-down running
  STATE_SETTINGS_DLG = 0x20,      // settings dialog open
  STATE_CI_OPEN = 0x40,           // Common Interface opened on the receiver
  STATE_MHP_AVAILABLE = 0x80,     // an external MHP browser is installed
  STATE_CI_BUSY = 0x100,          // Common Interface busy
};

// What the program hands the settings object at construction; all may be null. The pointers
// are not owned and must outlive the object.
struct SettingsServices {
  EpgHelperFactory makeEpgHelper = nullptr;    // makes the guide collector
  SoundMixerFactory makeSoundMixer = nullptr;  // makes the sound mixer
  IScreenSaverControl* screenSaver = nullptr;
  // The key maps of the remote control and of the keyboard, which the load and save carry.
  IRemoteTransTable* remoteTransTable = nullptr;
  IKeyboardTransTable* keyboardTransTable = nullptr;
};

// Which of the user's media folders CBDASettings::ValidateMultimediaPath gives an empty path.
enum MultimediaPathType : int { PATH_TYPE_VIDEO = 0, PATH_TYPE_AUDIO = 1 };

class CBDASettings final {
 public:
  using Services = SettingsServices;

  explicit CBDASettings(const Services& services = {});
  // Switches the recorded screen-saver modes back on, deletes the LNB records and receiver
  // records, closes the device-instance table, then destroys the guide collector and the sound
  // mixer.
  ~CBDASettings();
  CBDASettings(const CBDASettings&) = delete;
  CBDASettings& operator=(const CBDASettings&) = delete;

  // --- Run-time state words ---
  // set = 1 ORs the masks into the words; any other value clears those bits.
  void SetStateFlags(DWORD mask1, DWORD mask2, BOOL set);
  // TRUE when any bit of mask1 is set in word 1 or any bit of mask2 in word 2.
  BOOL IsStateFlag(DWORD mask1, DWORD mask2) const;

  // --- Registered messages ---
  // Registers the ten messages that carry the receiver key name as suffix. Called once, right
  // after the key name is built; a name that cannot be registered keeps id 0 and is traced.
  void RegisterMessages(const std::string& key);
  // Asks every other instance to mute (when MuteAllApps is set, the main window calls it as its
  // sound goes on). Returns how many instances took it, -1 when none can be reached.
  // What other processes send arrives at the main window (PostFrameMessage, on the GUI thread):
  // another instance's mute request as m_uMsgAllAppMuteOn with its sender id in wParam (this
  // instance's own never comes back), a close request as m_uMsgInstance.
  int BroadcastAllAppMuteOn();

  // --- Main objects (the live ones are the services object's, see settings/ProgramServices.h) ---
  IEpgHelper* GetEpgHelper() const { return m_EpgHelper.get(); }
  // The sound mixer; it also keeps the program's mute flag. Null when none was made.
  ISoundMixer* GetSoundMixer() const { return m_pSoundMixer.get(); }
  // Makes the Qt cursor shape the application's cursor and remembers it; returns the cursor it
  // replaced (kNoCursor when there was none), kNoCursor when the shape is no system cursor or
  // there is no application. SetLastCursor makes the remembered one current again.
  CursorHandle SetCursor(int cursorId);
  void SetLastCursor();

  // --- Graphs of the picture-in-picture slots ---
  // The current graph when it has that type, else null with an error trace.
  IFilterGraph* GetDigitalGraph();
  IFilterGraph* GetAnalogGraph();
  IFilterGraph* GetNetworkGraph();
  IFilterGraph* GetPlayGraph();
  // The current graph's position text (play graph); FALSE without one or when it fails.
  BOOL GetGraphPosition(std::string& position);
  // Queries of the current graph; 0 without one.
  BOOL IsGraphRunning(BOOL reportError);
  BOOL IsRecording(BOOL reportError);
  BOOL IsRecordPaused(BOOL reportError);
  BOOL IsGraphPaused(BOOL reportError);
  BOOL IsTimeShift(BOOL reportError);
  BOOL IsTimeShiftPlay(BOOL reportError);
  BOOL IsFullScreen();
  DWORD GetRecTime();  // milliseconds since the recording started
  // TRUE when the current graph renders the AC-3 sound of its service.
  BOOL IsAC3Active(BOOL reportError);
  BOOL IsAnyGraphRecording();

  // --- Receiver list (owns the records, in selection order) ---
  void AddDevice(std::unique_ptr<CParamDevice> device);
  int GetDeviceCount() const { return static_cast<int>(m_arrDevices.size()); }
  // Deletes every record and empties the list.
  void DeleteDevices();
  // 0: the record of the current graph, or the first record when there is no current graph;
  // n >= 1: the record at position n - 1. Null outside the list. The record stays the list's.
  CParamDevice* GetDevicePtr(int pip);
  // The first record that no other program and no graph uses and that a digital, analog or
  // network graph can be built for; FALSE when there is none (device unchanged).
  BOOL GetDigitalDevice(CParamDevice*& device);
  BOOL GetAnalogDevice(CParamDevice*& device);
  BOOL GetNetworkDevice(CParamDevice*& device);
  // Counts the records by kind: family 1 or 3 digital, 2 hybrid; others by their flags.
  void CountDevices(int& others, int& digital, int& hybrid, int& network) const;
  // Clears every in-use mark and tops the list up to four records with play-only records.
  void AddPlayDevices();
  // TRUE when a record plays the file (a path of two characters or more, compared exactly).
  BOOL IsPlayFileInUse(const std::string& path) const;
  // The receiver's key name ("PCI2_S_0_1079" and its siblings, DeviceKeyKind); "Unknow", traced,
  // for a kind, family or network type that has none, and without a record.
  std::string GenerateDeviceKey(const CParamDevice* device, int eDeviceKey) const;

  // --- Receiver hardware (GUI thread unless said otherwise) ---
  // The infrared owner the program made (not owned; must outlive the receivers' opening).
  // Without one the settings object opens the card's infrared receiver itself.
  void SetRemoteCtrl(IRemoteCtrl* remoteCtrl) { m_pRemoteCtrl = remoteCtrl; }
  // Opens one receiver: driver handle, infrared receivers (attachIR 1, with a main window),
  // antenna power, removal watch (USB receivers with a main window) and its slot in the
  // device-instance table. 1 when it is open (also already, or without hardware), -1 when the
  // driver cannot open it, 0 for a null record.
  int OpenHardware(CParamDevice* device, BOOL attachIR);
  // Undoes OpenHardware: removal watch, Common Interface (after the CAM dialog's descrambling
  // thread stopped), infrared receivers, driver handle, device-instance slot.
  void CloseHardware(CParamDevice* device);
  // Opens every record in list order, the infrared receivers with the first only; TRUE when
  // every one opened. CloseAllHardware closes every record in list order.
  BOOL OpenAllHardware();
  void CloseAllHardware();
  // Switches the antenna power of a DVB-T USB receiver; other receivers are left alone.
  void SetDVBTAntPwr(CParamDevice* device, int on);
  // Opens the Common Interface on the receiver through the CAM dialog, which the main window
  // creates first: CAM state 4 before, 2 after (CMD_KEYON too while ShowKey is -1). 0 without
  // a handle, main window or CAM dialog; 1 otherwise, also when the dialog failed to open it
  // (the dialog is then destroyed and CAM state 0 posted).
  int OpenDeviceCI(BDAAPI_HANDLE handle);
  // Any thread. 0 only when the Common Interface is open and its module is not ready; posts CAM
  // state 1 when it is ready.
  int IsCamReady();
  // Open or close the Common Interface of the first receiver through the CAM dialog (the CAM
  // command): CAM state 4 before opening (0 when it failed), 5 and 2 before closing; FALSE
  // without dialog or open receiver, else the dialog's result. These and OpenDeviceCI post
  // the interface's states; the dialog posts only what the module reports.
  BOOL OpenCI();
  BOOL CloseCI();
  // Attach or detach the infrared receivers of the first receiver.
  void OpenIR();
  void CloseIR();
  // Any thread. Starts descrambling the service on the first receiver (0 stops); the driver
  // API's result, 15 (traced) when no first receiver was opened, 14 for a service id that is
  // no 16-bit value.
  int StartStopDescrambling(int serviceId);
  // The first record has a digital capture name / an analog tuner name; FALSE without records.
  BOOL HasDigitalDevice() const;
  BOOL HasAnalogDevice() const;

  // --- LNB map (owns the records, keyed by their registry name) ---
  // TRUE with the first record whose orbital position equals the low 16 bits of the argument;
  // otherwise traced, FALSE, lnb unchanged. The record stays the map's.
  BOOL GetParamLNB(LONG orbitalPosition, CLnb*& lnb);
  // The map key of that record; empty (traced) when there is none.
  std::string GetLnbName(LONG orbitalPosition);
  // Stores the record under the key, deleting one stored there before.
  void SetLnbAt(const std::string& key, std::unique_ptr<CLnb> lnb);
  // Deletes the record of the key; FALSE when there is none.
  BOOL RemoveLnb(const std::string& key);
  int GetLnbCount() const { return static_cast<int>(m_mapLnb.size()); }
  const std::map<std::string, std::unique_ptr<CLnb>>& GetLnbMap() const { return m_mapLnb; }
  // all = 1 deletes every record; all = 0 only those whose orbital position is not 0.
  void ClearLnbMap(BOOL all);
  // The receiver's key of the stored map (current user): the product key, the registry key
  // name and "Settings\Lnb".
  std::string GetLnbKey() const;
  // Deletes the stored map, then writes the entries' keys as "LNB0001", "LNB0002", ... and one
  // subkey per record (CLnb::Save); the dummy entry is not written. FALSE when a write failed
  // (traced); the rest is written all the same.
  BOOL SaveLnbMap();
  // Rebuilds the map: every record deleted, the dummy entry, then the records that "LNB0001",
  // "LNB0002", ... name, up to the first missing number. Returns the number of entries.
  int LoadLnbMap();

  // --- Registry layout (GUI thread, while no worker thread changes options) ---
  // Every section lives under the current user's product key "SOFTWARE\Korvalen\Lumivox": the
  // global "Settings" and, per receiver, "<m_strRegistryKey>\Settings\<section>". A value
  // that is missing or of another type reads as the member's current value.
  //
  // First start, run by the application before LoadGlobal: when the user's product key is
  // missing or its "Version" is not 1079, the machine-wide tree is copied over it. FALSE when
  // the copy failed (traced; the start goes on with the defaults), TRUE otherwise.
  BOOL CopyMachineSettings(ITelvanaApp* app);
  // After the receiver selection: when the first record has a digital or analog part and its
  // receiver subtree is missing, ".Default" is copied to it. FALSE when the copy failed (traced).
  BOOL CopyDefaultReceiverSettings();
  // TRUE when the user's "Settings" "Version" is 1079; FALSE also without an application.
  BOOL CheckVersion(ITelvanaApp* app);
  // Read or write the global "Settings" section; without an application they trace and do
  // nothing (FALSE). SaveGlobal always writes "Version" 1079 and is FALSE when a write failed.
  BOOL LoadGlobal(ITelvanaApp* app);
  BOOL SaveGlobal(ITelvanaApp* app);
  // Load or save every receiver section, the LNB map, the account, the guide favourites and the
  // key maps; then the load checks and applies the options (screen saver included). Without an
  // application: traced, nothing done, FALSE. Save is FALSE when a write failed (traced); the
  // rest is written all the same.
  BOOL Load(ITelvanaApp* app);
  BOOL Save(ITelvanaApp* app);
  // The scheduled-job account of "Settings\Control". The password is never stored: Linux jobs
  // run as the user and need none, so the save writes an empty "Password" (which also wipes a
  // password an older installation left) and the load gives an empty one.
  void LoadControlAccount();
  BOOL SaveControlAccount();
  // The guide favourites of "Settings\EPG\Favorites": "0" holds the count, "1".."n" the keys.
  void LoadEpgFavorites();
  BOOL SaveEpgFavorites();
  // The receiver's key of a section: the product key, the registry key name and the section
  // ("Settings\Lnb").
  std::string GetReceiverKey(const char* section) const;

  // --- Encoder parameters ---
  // Derives the record size and the 33 encoder parameters from RecordProfile (which an invalid
  // value or the encoder family may change).
  void InitRecordResolution();
  // With TypeEncoder 2, writes the 33 parameters into the encoder's four key sets (current user
  // and machine, maker's and general build); any other encoder writes nothing.
  void SaveEncoderSettings();

  // --- Data folders, list file and file names (GUI thread) ---
  // Derives the data folder, the teletext, guide and HTML folders, the list file and the log
  // file, starts a new log when the old one is too big, checks the list file (supplying one
  // when it is missing or invalid) and, for a new user data folder, copies the templates.
  void InitPaths();
  // The user's application-data folder ($XDG_DATA_HOME) with a trailing "/"; FALSE (traced)
  // when it or the home folder is unknown.
  static BOOL InitDataDirectory(std::string& path);
  // Gives an empty path the user's video or music folder (MultimediaPathType) and creates it.
  void ValidateMultimediaPath(std::string& path, int type);
  // Appends "/" to a non-empty path that does not end in one.
  static void NormalizeFolder(std::string& path);
  // TRUE when the list file holds a channel list; otherwise the list file becomes the data
  // folder's "List_<list key>.bda", an invalid file there is kept (KeepDamagedListFile), and its
  // backup ("<list>.bak") takes its place when that holds a channel list, else a copy of the
  // network type's default list (or an empty list): FALSE.
  BOOL CheckListFile();
  // A channel list that cannot be read whole is copied beside itself as "<list>.damaged" (or
  // ".damaged.1" and on), a name no save replaces, and noted for the user (TakeDamagedLists);
  // a copy with the same bytes that is already there counts as kept and is not noted again.
  // TRUE when the file is kept or holds nothing (missing or empty); FALSE, traced, when it
  // could not be copied.
  BOOL KeepDamagedListFile(const std::string& path);
  // What the user finds in the place of a damaged list.
  enum class ListStandIn { Unknown, PartRead, Backup, DefaultList };
  // The damaged lists kept since the last call: the list, its copy (empty when the file was
  // empty) and what took its place.
  struct KeptList {
    std::string list;
    std::string copy;
    ListStandIn standIn = ListStandIn::Unknown;
  };
  std::vector<KeptList> TakeDamagedLists();
  // Notes what took the place of a damaged list noted since the last TakeDamagedLists; FALSE,
  // and nothing noted, when none was (the same damage was told before).
  BOOL NoteListStandIn(const std::string& list, ListStandIn standIn);
  // Puts the backup "<list>.bak" in the list's place (written aside and renamed) and notes it
  // for the user, also for an empty list that was not kept. Call it only once the damaged list
  // is kept. FALSE, traced, when the backup cannot be read or the list not written.
  BOOL RestoreListBackup(const std::string& list);
  // TRUE when the file is a damaged list that was kept (a "<list>.damaged" copy beside it has
  // the same bytes): a save must not make it the backup, which is the user's last good list.
  static BOOL IsKeptDamagedList(const std::string& path);
  // A log file of 4000000 bytes or more is moved to its backup, so a new one starts.
  void CheckLogFile();
  // Appends the path of every file (no folders) of the folder; a null folder does nothing.
  static void ListDataFiles(const char* folder, std::vector<std::string>& files);
  // Copies the templates of the program folder ("VideoText/", "HTML/", "HTML/PIC/") into the
  // data folder; existing files are kept, failed copies ignored.
  void CopyDataFiles(const std::string& dataFolder);
  // The copies of those templates in the data folder that are damaged (empty, cut short, or,
  // for a text template, no longer text: zero bytes or bytes that are not UTF-8) are kept beside
  // themselves as "<file>.damaged" (or ".damaged.1" and on) and replaced by the program's own;
  // a copy the user changed that is still text stays. Noted for the user
  // (TakeReplacedTemplates).
  void RepairDataFiles(const std::string& dataFolder);
  // The program's templates, each with the path of its copy in the data folder.
  std::vector<std::pair<std::string, std::string>> DataFileTargets(const std::string& dataFolder);
  // The replaced templates since the last call: the copy's path and where its damaged bytes
  // were kept.
  struct ReplacedTemplate {
    std::string file;
    std::string keptAs;
  };
  std::vector<ReplacedTemplate> TakeReplacedTemplates();
  // ".ts" in the video folder for transport streams, ".mp2" in the audio folder for sound
  // only, else ".mpg" in the video folder.
  void GetRecordFolderAndExt(BOOL hasVideo, BOOL hasAudio, BOOL isTS, std::string& folder,
                             std::string& extension) const;
  // The recording's path: the folder, the name made a safe file name (so a service or event
  // name never leaves the folder), " - YYYY,MM,DD hh,mm,ss" of the local time unless
  // withoutTime, and the extension. The folder is created.
  void GenerateRecordFileName(std::string& result, const std::string& name, BOOL hasVideo,
                              BOOL hasAudio, BOOL withoutTime, BOOL isTS);
  // The same at the given local time.
  void GenerateRecordFileNameAt(std::string& result, const std::string& name, BOOL hasVideo,
                                BOOL hasAudio, BOOL withoutTime, BOOL isTS,
                                const std::tm& localTime);
  // Creates the path's folder; when the file exists, the path becomes the first free
  // "<folder><title>_<n><extension>". FALSE for an empty path or when no number is free.
  static BOOL MakeUniqueFileName(std::string& path);
  // The path of a recording's side file: the recording's path with ".info" appended.
  static void GetInfoFileName(std::string& path);
  // The current graph's recording file; without a graph traced and left unchanged.
  void GetRecFilePath(std::string& path);
  void GetListFile(std::string& path) const { path = m_strListFile; }
  void SetListFile(const char* text) { m_strListFile = text ? text : ""; }
  // The folder the default lists and templates come from: m_strProgramFolder when set, else
  // the running program's folder; with a trailing "/".
  std::string GetProgramFolder() const;

  // --- Option helpers ---
  // Moves and shrinks the rectangle into the primary screen; without a screen it stays.
  void ClampToScreen(WindowRect& rect);
  static void ClampRect(WindowRect& rect, int screenWidth, int screenHeight);
  // Tree item height and font sizes from FontSize.
  void SetFontSize();
  // OSD display time of a choice: 1 -> 3, 2 -> 6, 3 -> 10, other -> 0 seconds.
  static int GetTimeOSDSeconds(int choice);
  // Stores the choice (1..3, else 0) and returns its seconds.
  int SetTimeOSD(int choice);
  // Stores the percentage clamped to 25..100 and returns it as an opacity 0.25..1.0.
  double SetAlphaOSD(int percent);
  // Stores and returns 1, 6, 7 or 8; any other count is traced and becomes 1.
  int SetAudioChannels(int count);
  // 0: receive from ServerIP (NetcardIP becomes "0.0.0.0"); 1: receive from NetcardIP; returns
  // the type. Any other type changes nothing and returns 2.
  int SetTypeLAN(int type);
  // Builds the built-in remote-control key map of RCType (none with RCEmptyMap).
  void InitRemoteControl();
  // With DisableSS, takes the session's inhibit of each screen-saver mode that is on and
  // records it in m_bySaverModes; the inhibit ends with the process at the latest.
  void DisableScreenSaver();
  // Releases the inhibits recorded in m_bySaverModes and clears them.
  void RestoreScreenSaver();
  static void GetSymbolRateRange(int& min, int& max);
  static void GetFrequencyRange(int& min, int& max);  // kHz, satellite input frequency
  void ResetAspectRatio();
  // Five information lines naming the chosen decoder, encoder, splitter and demuxer families.
  void LogDecoderTypes() const;
  // The checks after loading; an invalid option gets its fallback.
  void ValidateSettings();

  // --- Analog country table ---
  static int GetCountryCount();
  // Copies the row; an index outside the table is traced and gives row 129 (Germany), FALSE.
  static BOOL GetCountryParam(int index, CountryParam& row);
  // TRUE when the country's standard is an NTSC one (same index check).
  static BOOL IsNTSCCountry(int index);
  // CaptureX and CaptureY for the country: 640 x 480 for NTSC, else 720 x 576. Returns the
  // NTSC test.
  BOOL SetCaptureSizeByCountry(int index);

  // The key maps handed over at construction (null without them), for the key pages.
  IRemoteTransTable* GetRemoteTransTable() const { return m_pRemoteTransTable; }
  IKeyboardTransTable* GetKeyboardTransTable() const { return m_pKeyboardTransTable; }

  CDeviceInstanceCheck* GetDeviceInstanceCheck() const { return m_pDeviceInstanceCheck.get(); }

  // ===== Global options ("Settings") =====
  std::string NetcardIP = "0.0.0.0";
  std::string ServerIP = "0.0.0.0";
  std::string ReceiveIP = "224.225.226.227";
  RelaxedValue<int> ServerPort{554};
  RelaxedValue<int> ReceivePort{30000};
  RelaxedValue<int> TypeLAN{0};
  RelaxedValue<int> UseVLC{1};
  RelaxedValue<int> UseSTB{0};
  RelaxedValue<int> UseUPnP{0};
  RelaxedValue<int> TypeDecoder{2};    // 0 none, 1 CyberLink P-DVD7, 2 CyberLink maker, 3 InterVideo
  RelaxedValue<int> TypeEncoder{1};    // 0 none, 1 CyberLink, 2 InterVideo
  RelaxedValue<int> TypeSplitter{0};   // 0 system, 1 CyberLink, 2 InterVideo
  RelaxedValue<int> TypeDemuxer{0};    // 0 system, 1 CyberLink P-DVD7, 2 CyberLink maker
  RelaxedValue<int> TypeH264Decoder{2};
  RelaxedValue<int> StartUpDelayMS{5000};
  RelaxedValue<int> LastPowerSaveMode{0};
  RelaxedValue<int> UKOffsetOpt{-1};
  RelaxedValue<int> Capture_YUY2{0};
  RelaxedValue<int> ShowDeviceSelDlg{1};

  // ===== Graph ("Graph") =====
  RelaxedValue<int> OverlayMixer{0};
  RelaxedValue<int> VideoRender{0};  // 1 default, 2 VMR-9, 3 EVR
  RelaxedValue<int> Deinterlace{1};
  RelaxedValue<int> m_nDeinterlaceCurrent{0};  // copy made by each graph build
  RelaxedValue<int> LastGraph1{1};
  RelaxedValue<int> LastGraph2{0};
  RelaxedValue<int> LastGraph3{0};
  RelaxedValue<int> LastGraph4{0};
  RelaxedValue<int> LastGraph{1};
  RelaxedValue<int> LastPIP{1};  // current picture-in-picture slot 1..4
  RelaxedValue<int> RebuildGraph{1};
  RelaxedValue<int> NewTuningMechanism{0};
  RelaxedValue<int> UseMSNetworkProvider{1};

  // ===== Folders ("Path") =====
  std::string Video;
  std::string Audio;
  std::string Picture;
  std::string Playlist;
  std::string PlayDirectory;
  std::string DataDirectory;
  std::string ListPath;

  // ===== Windows ("Win") =====
  WindowRect MainRect{0, 0, 1000, 720};  // the constructor keeps it within the screen
  WindowRect XtraRect{0, 0, 640, 480};
  WindowRect OnlyRect{0, 0, 400, 300};
  WindowRect DockRect{0, 0, 400, 300};
  WindowRect TaskSummaryRect{0, 0, 500, 300};
  RelaxedValue<int> InfoMain{1};
  RelaxedValue<int> InfoXtra{0};
  RelaxedValue<int> TreeMain{1};
  RelaxedValue<int> TreeXtra{1};
  RelaxedValue<int> LeftSplit{600};
  RelaxedValue<int> TreeSplit{256};
  RelaxedValue<int> DockSplit{400};
  RelaxedValue<int> InfoSplit{164};
  RelaxedValue<int> PipWndHeight{150};
  RelaxedValue<int> PipWndWidth{200};
  RelaxedValue<int> WidthStartTime{120};
  RelaxedValue<int> WidthEndTime{50};
  RelaxedValue<int> WidthStartDate{65};
  RelaxedValue<int> WidthChannel{120};
  RelaxedValue<int> WidthFile{150};
  RelaxedValue<int> WidthTimerOption{100};
  RelaxedValue<int> WidthTrigger{100};
  RelaxedValue<int> WidthStartOffset{80};
  RelaxedValue<int> WidthEndOffset{80};

  // ===== Tree ("Tree") =====
  RelaxedValue<int> ShowRadio{1};
  RelaxedValue<int> ShowH264{1};
  RelaxedValue<int> ShowTV{1};
  RelaxedValue<int> ShowHeart{0};
  RelaxedValue<int> ShowKey{-1};  // -1: not chosen yet
  RelaxedValue<int> ShowAnalogTV{1};
  RelaxedValue<int> ShowPlayFiles{1};
  RelaxedValue<int> ShowNetwork{1};
  // Polarisation-layer filters 1..4, set by the application when it updates the tree.
  RelaxedValue<int> m_bLayer1{1};
  RelaxedValue<int> m_bLayer2{1};
  RelaxedValue<int> m_bLayer3{1};
  RelaxedValue<int> m_bLayer4{1};
  RelaxedValue<int> FavoriteNodeVideo{1};
  RelaxedValue<int> FavoriteNodeAudio{1};
  RelaxedValue<int> ShowLNB1{1};
  RelaxedValue<int> ShowLNB2{1};
  RelaxedValue<int> ShowLNB3{1};
  RelaxedValue<int> ShowLNB4{1};
  std::string LastProg1;
  std::string LastProg2;
  std::string LastProg3;
  std::string LastProg4;
  std::string LastProg;

  // ===== Layout ("Layout"); colours are 0x00BBGGRR =====
  RelaxedValue<DWORD> ColorToolTip{0xE0FFFF};
  RelaxedValue<DWORD> ColorButtonBorder{0xE0FFFF};
  RelaxedValue<int> SaveListAllways{1};
  RelaxedValue<WORD> m_wTreeFontSize{160};  // tenths of a point
  RelaxedValue<WORD> m_wInfoFontSize{160};
  RelaxedValue<WORD> m_wTreeItemHeight{16};
  RelaxedValue<int> Priority{2};
  RelaxedValue<int> FontSize{2};  // step 0..4
  std::string m_strFontFace = "Arial";
  RelaxedValue<int> SortList{1};
  RelaxedValue<DWORD> ColorInfoBackGrd{0x602010};
  RelaxedValue<DWORD> ColorInfoText1{0xFFFFFF};
  RelaxedValue<DWORD> ColorInfoText2{0xA4A4FF};
  RelaxedValue<DWORD> ColorInfoLight{0x4020FF};
  RelaxedValue<DWORD> ColorInfoHigh{0xA4A4FF};
  RelaxedValue<DWORD> ColorInfoDim{0x602020};
  RelaxedValue<DWORD> ColorColorBar{0x581C0E};
  RelaxedValue<DWORD> ColorTreeBackGrd{0x602010};
  RelaxedValue<DWORD> ColorTreeText{0xF9DFFF};
  RelaxedValue<DWORD> ColorTreeFavorite{0xFFFFFF};
  RelaxedValue<DWORD> ColorTreeSelected{0x4020FF};
  RelaxedValue<DWORD> ColorTreeLine{0x808080};
  RelaxedValue<DWORD> ColorTreeMark{0x99A8AC};
  RelaxedValue<int> DisableSS{1};
  RelaxedValue<int> DisablePS{1};
  RelaxedValue<int> WndOnlyOnTop{0};
  RelaxedValue<int> WndMainOnTop{0};
  RelaxedValue<int> ShowDegrees{1};
  RelaxedValue<int> ShowFileRemoveDlg{0};
  RelaxedValue<int> WndMode{1};
  RelaxedValue<int> LogTraces{0};
  RelaxedValue<int> TraceLevel{1};
  RelaxedValue<int> ControlsVisible{1};
  RelaxedValue<int> ShowEmptyMainNodes{1};
  RelaxedValue<int> TimeOSD{0};    // 0..3
  RelaxedValue<int> AlphaOSD{85};  // percent, 25..100

  // ===== Control ("Control") =====
  RelaxedValue<int> UseMixerLine{1};
  RelaxedValue<int> RenderDolby{0};
  RelaxedValue<int> RecordDolby{0};
  RelaxedValue<int> AudioChannels{1};
  RelaxedValue<int> SplitSizeMB{4048};
  RelaxedValue<int> TVPicShowMode{0};
  RelaxedValue<int> RecordFormat{0};
  RelaxedValue<int> AutoPlayNextFile{0};
  RelaxedValue<int> TimerOffsetStart{0};
  RelaxedValue<int> TimerOffsetEnd{0};
  RelaxedValue<int> OstrelOffset{3};  // minutes
  std::string Account;
  std::string Password;
  RelaxedValue<int> SaveUserPassword{0};
  RelaxedValue<int> TimerOption{1};
  RelaxedValue<int> UseSharedAntenna{0};
  RelaxedValue<int> FirstStart{1};
  RelaxedValue<int> UseSingleCPU{0};
  RelaxedValue<int> UseDynamicPIDs{1};
  RelaxedValue<int> MuteAllApps{1};

  // ===== Analog ("Analog") =====
  RelaxedValue<int> TunerInput{0};
  RelaxedValue<int> m_nTunerInputCurrent{0};
  RelaxedValue<int> CountryIdx{129};
  RelaxedValue<int> CaptureX{720};
  RelaxedValue<int> CaptureY{576};
  RelaxedValue<int> RecordProfile{3};
  RelaxedValue<int> m_nRecordWidth{360};
  RelaxedValue<int> m_nRecordHeight{288};
  RelaxedValue<int> VideoInput{3};
  RelaxedValue<int> m_nVideoInputCurrent{3};

  // ===== Remote ("Remote") =====
  RelaxedValue<int> RCType{6};
  RelaxedValue<int> IRReceiverType{5};
  RelaxedValue<int> HasRemoteControl{0};
  std::string LircHostAddress = "127.0.0.1";
  RelaxedValue<int> LircHostPort{8765};
  RelaxedValue<int> RCEmptyMap{0};

  // ===== Channel search ("ChannelSearch") =====
  std::string IniFileName = "0000.ini";
  std::string CableSymbModIdx;
  RelaxedValue<int> FastScan{1};
  RelaxedValue<int> ActiveAntennaPower{0};
  RelaxedValue<int> m_bAntennaPowerUsed{0};

  // ===== Device ("Device") =====
  std::string DeviceDigital;
  std::string DeviceAnalog;

  // ===== LNB ("Lnb") =====
  RelaxedValue<int> DiseqcRepeat{0};
  RelaxedValue<int> DiseqcMode{0};

  // ===== Internal ("Internal") =====
  RelaxedValue<int> Visible{0};
  RelaxedValue<int> MouseControl{0};
  RelaxedValue<int> EncoderControl{0};
  RelaxedValue<int> DisplayDrvStatus{0};
  RelaxedValue<int> WriteDrvStatus{0};
  RelaxedValue<int> ExpandedMenu{1};
  RelaxedValue<int> RenameFileDirect{1};
  RelaxedValue<int> ShowIviPropertyDlg{0};
  RelaxedValue<int> ShowNodesMedia{1};
  RelaxedValue<int> ShowScanState{0};
  RelaxedValue<int> GetLockState{1};
  RelaxedValue<int> Multifeed{0};
  RelaxedValue<int> CutMode{0};

  // ===== Guide ("EPG") =====
  RelaxedValue<int> UpdateAllEPGFavorites{1};
  std::vector<std::string> m_arrEpgFavorites;  // service keys

  // ===== Network streams ("LAN") =====
  RelaxedValue<int> UseMultiCmd{0};
  RelaxedValue<int> UseLockState{0};
  RelaxedValue<int> UseDiSEqC{0};

  // ===== Encoder parameters, in their registry order =====
  RelaxedValue<int> MPEGAudioRealtimeEncode{0};
  RelaxedValue<int> MPEGAudioSamplingFreq{0};
  RelaxedValue<int> MPEGAudioSystemLayer{2};
  RelaxedValue<int> MPEGAudioBitRate{224};
  RelaxedValue<int> MPEGAudioSystemMode{0};
  RelaxedValue<int> MPEGAudioQuality{75};
  RelaxedValue<int> MPEGAudioAACMpgVer{1};
  RelaxedValue<int> MPEGAudioAACToolset{6};
  RelaxedValue<int> MPEGAudioAACProfile{0};
  RelaxedValue<int> MuxMpeg2Mode{0};
  RelaxedValue<int> MuxPackSize{2048};
  RelaxedValue<int> MuxPacketsPerPack{1};
  RelaxedValue<int> MuxFixedPack{1};
  RelaxedValue<int> MuxAddPadPacket{1};
  RelaxedValue<int> MuxRealtimeEncode{0};
  RelaxedValue<int> MuxIgnoreSampleTime{1};
  RelaxedValue<int> VideoFrameRate{3};
  RelaxedValue<int> VideoAspectRatio{2};
  RelaxedValue<int> VideoFormat{1};
  RelaxedValue<int> VideoMPEG2{0};
  RelaxedValue<int> VideoBitRate{4000};
  RelaxedValue<int> VideoGOPSize{15};
  RelaxedValue<int> VideoSubGOPSize{3};
  RelaxedValue<int> VideoMotionVectorH{4};
  RelaxedValue<int> VideoMotionVectorV{4};
  RelaxedValue<int> VideoSeqHdr{1};
  RelaxedValue<int> VideoTopLine{2};
  RelaxedValue<int> VideoPeakBitRate{9570};
  RelaxedValue<int> VideoBitRateMode{0};
  RelaxedValue<int> VideoVbvBufferSize{112};
  RelaxedValue<int> VideoRealtimeEncode{0};
  RelaxedValue<int> VideoWidth{640};
  RelaxedValue<int> VideoHeight{480};

  // ===== Run-time members (not stored) =====
  RelaxedValue<int> m_nNetworkType{3};    // of the selected receiver: 1 DVB-S, 2 DVB-C, 3 DVB-T
  RelaxedValue<int> m_bStartupPhase{1};   // start-up and from the main window's close on
  RelaxedValue<BYTE> m_bySaverModes{0};   // IScreenSaverControl::Mode bits switched off
  RelaxedValue<int> m_nAspectX{1};        // last applied picture aspect ratio
  RelaxedValue<int> m_nAspectY{1};
  RelaxedValue<int> m_nVideoWidth{0};     // last native video size a graph measured
  RelaxedValue<int> m_nVideoHeight{0};
  std::atomic<DWORD> m_dwStateFlags1{0};  // StateFlag1 bits; change through SetStateFlags
  std::atomic<DWORD> m_dwStateFlags2{0};
  CursorHandle m_hLastCursor = kNoCursor;
  RelaxedValue<DWORD> m_dwCIOpenTick{0};  // tick at which the Common Interface was opened
  std::string m_strRegistryKey = ".Default";  // receiver key name, prefix of its sections
  std::string m_strListKey;                   // receiver key name of the channel list file
  std::string m_strLogFile;
  std::string m_strVideoTextPath;
  std::string m_strEpgPath;
  std::string m_strHtmlPath;
  std::string m_strListFile;
  std::string m_strDrvStatusFile;
  std::vector<std::string> m_arrDataFiles;  // data files still to copy
  std::vector<KeptList> m_arrDamagedLists;   // not yet told to the user
  std::vector<ReplacedTemplate> m_arrReplacedTemplates;  // not yet told to the user
  std::string m_strMakerName = "Korvalen";
  std::string m_strProductName = "Lumivox";
  // Where the default lists and templates are; empty: the running program's folder.
  std::string m_strProgramFolder;
  // OSD rectangle of the graph's OSD blending.
  RelaxedValue<int> m_nOsdLeft{0};
  RelaxedValue<int> m_nOsdTop{0};
  RelaxedValue<int> m_nOsdRight{0};
  RelaxedValue<int> m_nOsdBottom{0};
  // Flags of the main window and the graphs: the main window is closing (the channel-list
  // writer reads it); the first tuning is still to come (it opens the Common Interface); the
  // tick of the last tuning; a scheduled recording runs.
  RelaxedValue<int> m_bClosing{0};
  RelaxedValue<int> m_bFirstTune{1};
  RelaxedValue<DWORD> m_dwLastTuneTick{0};
  RelaxedValue<int> m_bIsTimerRecord{0};

  // Registered message ids; 0 until registered. Ids are valid in this process only.
  RelaxedValue<UINT> m_uMsgPlayFileEnd{0};       // "BDA_PLAYFILEEND_MSG_%s"
  RelaxedValue<UINT> m_uMsgRemote{0};            // "BDA_REMOTE_MSG_%s"
  RelaxedValue<UINT> m_uMsgExecCmd{0};           // "BDA_EXEC_CMD_MSG_%s"
  RelaxedValue<UINT> m_uMsgUpdateTeletext{0};    // "BDA_UPDATE_TELETEXT_MSG_%s"
  RelaxedValue<UINT> m_uMsgExecCmdEpg{0};        // "BDA_EXECCMD_EPG_MSG_%s"
  RelaxedValue<UINT> m_uMsgInstance{0};          // "MSG_Zorb-BDA", crosses processes
  RelaxedValue<UINT> m_uMsgNotifyIcon{0};        // "BDA Notify Icon Message_%s"
  RelaxedValue<UINT> m_uMsgStartTimerRecord{0};  // "BDA_STARTTIMER_RECORD_MSG_%s"
  RelaxedValue<UINT> m_uMsgResetSleepTimer{0};   // "BDA_RESET_SLEEPTIMER_MSG_%s"
  RelaxedValue<UINT> m_uMsgCloseApp{0};          // "BDA_CLOSE_APP_MSG_%s"
  RelaxedValue<UINT> m_uMsgRButtonUp{0};         // "BDA_RBUTTON_UP_MSG_%s"
  RelaxedValue<UINT> m_uMsgAllAppMuteOn{0};      // "BDA_ALLAPP_MUTEON_MSG", crosses processes

  // The live objects; each sets its pointer there when it is created and clears it when
  // destroyed.
  CProgramServices& ProgramServices() { return m_services; }

 private:
  CProgramServices m_services{*this};

 private:
  void DeliverInstanceMessage(UINT message, uint64_t wParam);
  void ApplyCursor(CursorHandle cursor);
  IRemoteCtrl* GetRemoteCtrl();
  CParamDevice* GetFirstDevice() const;
  void WatchRemoval(CParamDevice* device, BDAAPI_HANDLE handle);
  void AddInstanceSlot(CParamDevice* device);
  void DelInstanceSlot(CParamDevice* device);
  void StopDescramblingOf(BDAAPI_HANDLE handle);
  void PostCamState(IMainFrame* frame, int state);
  // Notes the opening time, posts CAM state 4 (busy), opens the Common Interface through the
  // dialog and posts CAM state 0 when that failed; without a main window nothing is posted.
  BOOL OpenCamInterface(IMainFrame* frame, ICamDlg* cam, BDAAPI_HANDLE handle);
  // The first record's open handle; BDAAPI_INVALID_HANDLE, traced with the operation's name,
  // when there is none (a missing record traced on its own when asked).
  BDAAPI_HANDLE FirstOpenHandle(const char* operation, BOOL traceMissingRecord);
  // The CAM dialog and the first receiver's open handle for the CAM command; null, traced, when
  // either is missing.
  ICamDlg* CamCommandTarget(const char* operation, BDAAPI_HANDLE& handle);

  // Steps of the load and save.
  void LoadReceiverSections();
  BOOL SaveReceiverSections();
  void SaveCurrentLastProg(CProfileSection& section, BOOL& ok);
  void LoadKeyMaps();
  void SaveKeyMaps();
  // Steps of InitPaths and CheckListFile.
  BOOL InitDataFolder(const std::string& programFolder);
  // The data folder's "List_<list key>.bda".
  std::string DataListFile() const;
  void InitLogFile();
  BOOL SupplyListFile();

  IScreenSaverControl* m_pScreenSaver;
  IRemoteTransTable* m_pRemoteTransTable;
  IKeyboardTransTable* m_pKeyboardTransTable;
  std::map<std::string, std::unique_ptr<CLnb>> m_mapLnb;
  std::vector<std::unique_ptr<CParamDevice>> m_arrDevices;
  std::unique_ptr<IEpgHelper> m_EpgHelper;
  std::unique_ptr<ISoundMixer> m_pSoundMixer;
  std::unique_ptr<CDeviceInstanceCheck> m_pDeviceInstanceCheck;
  std::unique_ptr<CInstanceMessages> m_pInstanceMessages;
  IRemoteCtrl* m_pRemoteCtrl = nullptr;
  std::unique_ptr<IRemoteCtrl> m_pOwnRemoteCtrl;  // the card-only owner, made when needed
  // The first record's handle while it is open, for the CAM dialog's descrambling thread, which
  // must not walk the receiver list: null before the first record opened,
  // BDAAPI_INVALID_HANDLE after it closed.
  std::atomic<BDAAPI_HANDLE> m_hFirstDevice{nullptr};
};

// The one settings object; null before CreateSettings and after DestroySettings.
extern CBDASettings* glbSettings;
// Makes glbSettings. Call once in main(), after the Qt application object exists and before
// any other part of the program runs; FALSE (traced) when it exists already.
BOOL CreateSettings(const CBDASettings::Services& services = {});
// Destroys glbSettings, which switches the screen-saver modes back on: call it after every
// worker thread has stopped and before the Qt application object ends.
void DestroySettings();

// Free space available to the caller on the disc that holds the folder, in MiB (f_bavail x
// f_frsize), 0 when the query fails; at most 0xFFFFFFFF. Any thread.
DWORD GetFreeDiskSpaceMB(const std::string& folder);
