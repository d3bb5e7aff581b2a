// The built-in key maps: one per remote-control model sold with the receivers, and the keyboard
// map. Each entry is added through AddNewRCCommando, enabled, with the label and repeat flag
// given; the command layout of the same id supplies language key, text and group.
#include <array>

#include "foundation/Trace.h"
#include "seams/CommandCodes.h"
#include "remote/TransTable.h"
#include "settings/BDASettings.h"

namespace {

using DigitKeys = std::array<DWORD, 10>;

// Indexed by the digit, so the label of a digit key does not depend on its key code.
const char* const kDigitLabels[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

// Codes for remotes whose digits run upward from "0": DigitRange(0x3000) puts 0x3000 at index 0
// and 0x3009 at index 9. The index is the digit, and Digits derives label and command from it.
constexpr DigitKeys DigitRange(DWORD first) {
  DigitKeys keys{};
  for (DWORD n = 0; n < 10; ++n) keys[n] = first + n;
  return keys;
}

// The digits of RCType 3, 4 and 6: "0" is 0x354C, "1" to "9" are 0x3543 to 0x354B.
constexpr DigitKeys kDigits354x = {0x354C, 0x3543, 0x3544, 0x3545, 0x3546,
                                   0x3547, 0x3548, 0x3549, 0x354A, 0x354B};

// Adds the layouts of one map in order; each is stored under its id when the next one starts
// (or the builder goes). Layouts and keys that exist only in mouse mode are skipped without it.
class MapBuilder {
 public:
  // Mouse mode is read once, with missing settings counting as off. All layouts of one map follow
  // the same choice; a later change of MouseControl takes effect only when the map is built again.
  explicit MapBuilder(CTransTable& table)
      : m_table(table), m_mouse(glbSettings && glbSettings->MouseControl != 0) {}
  // The last layout of a map has no following one to push it into the table. It is stored here,
  // when the local builder of the Init method goes out of scope.
  ~MapBuilder() { Store(); }
  // One builder owns the open layout; chained calls hand on the same builder by reference.
  MapBuilder(const MapBuilder&) = delete;
  MapBuilder& operator=(const MapBuilder&) = delete;

  MapBuilder& Layout(const char* name, int id) {
    // The open layout has to move into the table first; assigning the new one to m_layout would
    // otherwise destroy it together with its keys.
    Store();
    m_layout = std::make_unique<CCmdLayout>(name, id);
    return *this;
  }
  // Layout 7: only in mouse mode.
  MapBuilder& MouseLayout(const char* name) {
    // Needed without mouse mode as well: it leaves m_layout null, so the keys chained after this
    // call are dropped by Add and do not land in the preceding layout.
    Store();
    if (m_mouse) m_layout = std::make_unique<CCmdLayout>(name, LAYOUT_MOUSE);
    return *this;
  }
  // A missing label goes in as an empty text; Save later turns it into the "Key_%08X" form through
  // StoredKeyLabel.
  MapBuilder& Key(DWORD key, WORD command, const char* label = "") {
    return Add(key, label, command, FALSE);
  }
  // Differs from Key only in the repeat flag. Volume up and down carry it in every map here, the
  // channel steps CMD_SETNEXTITEM and CMD_SETPREVITEM do not.
  MapBuilder& Repeat(DWORD key, WORD command, const char* label = "") {
    return Add(key, label, command, TRUE);
  }
  // The key switches mouse mode on, only in mouse mode.
  MapBuilder& MouseOnly(DWORD key, const char* label = "") {
    // Without mouse mode nothing is added and the chain goes on. LoadLayout applies the same rule
    // to stored entries of the main and play layouts.
    return m_mouse ? Add(key, label, CMD_MOUSECONTROLON, FALSE) : *this;
  }
  // In mouse mode the key switches mouse mode on (without label) instead of its command.
  MapBuilder& OrMouse(DWORD key, WORD command, const char* label = "") {
    // Exactly one of the two is added, so in mouse mode the given command is reachable only if
    // another key has it too. LargeRemote does that in MainFrame, where blue also sends CMD_POWER.
    return m_mouse ? Add(key, "", CMD_MOUSECONTROLON, FALSE) : Add(key, label, command, FALSE);
  }
  MapBuilder& Digits(const DigitKeys& keys, WORD firstCommand) {
    // With CMD_0 as first command, the key at index 3 gets CMD_0 + 3 and the label "3". The ten
    // commands from firstCommand on must therefore be consecutive and in digit order.
    for (WORD n = 0; n < 10; ++n) Add(keys[n], kDigitLabels[n], WORD(firstCommand + n), FALSE);
    return *this;
  }

 private:
  MapBuilder& Add(DWORD key, const char* label, WORD command, BOOL repeat) {
    // Without an open layout the key is ignored; this is how the keys of a mouse layout disappear
    // when mouse mode is off.
    if (m_layout)
      m_table.AddNewRCCommando(*m_layout, key, label, command, std::string(), repeat, TRUE, 0);
    return *this;
  }
  // Moves the open layout into the table and leaves m_layout null, so a second call does nothing.
  // A layout already stored under the same id is replaced. Nothing in the builder clears the
  // table, so ids that a map does not define are left as they were.
  void Store() {
    if (!m_layout) return;
    const int id = m_layout->m_nLayoutID;
    m_table.m_mapKeyLayouts[id] = std::move(m_layout);
  }

  // The table must outlive the builder, whose destructor still writes to it.
  CTransTable& m_table;
  const bool m_mouse;
  // The layout now being filled; null before the first Layout call, after a store, and after
  // MouseLayout without mouse mode.
  std::unique_ptr<CCmdLayout> m_layout;
};

// The mouse layout of the models whose arrows and OK are up, down, left, right and click.
void MouseKeys(MapBuilder& b, const char* name, DWORD up, DWORD down, DWORD left, DWORD right,
               DWORD click, DWORD off) {
  // The four directions carry the repeat flag, click and off do not. In every map here the off key
  // is the one that also switches mouse mode on, so a single key serves both ways.
  b.MouseLayout(name)
      .Repeat(up, CMD_MOUSEUP)
      .Repeat(down, CMD_MOUSEDOWN)
      .Repeat(left, CMD_MOUSELEFT)
      .Repeat(right, CMD_MOUSERIGHT)
      .Key(click, CMD_MOUSELBCLICK)
      .Key(off, CMD_MOUSECONTROLOFF);
}

// The digit layouts of the CAM menu and the teletext window: digits, OK and cancel.
void DialogDigits(MapBuilder& b, int id, const char* name, const DigitKeys& digits, DWORD ok,
                  const char* okLabel, DWORD cancel, const char* cancelLabel) {
  // OK sends CMD_OK here, although the same key sends CMD_SETCURRITEM in the main layout. There is
  // room for one OK code only; a remote with two has to list its dialogs itself, as RCType 8 does.
  b.Layout(name, id).Digits(digits, CMD_0).Key(ok, CMD_OK, okLabel).Key(cancel, CMD_CANCEL,
                                                                        cancelLabel);
}

// The calls fill this by position, so the order matters: the colours go red, yellow, blue, green,
// and two swapped codes would still compile.
struct MhpKeys {
  DigitKeys digits;
  DWORD red, yellow, blue, green, mute, cancel;
  const char* cancelLabel;
  DWORD up, down, left, right, ok, full;
  const char* fullLabel;
};

// Digits count from CMD_MHP_0 instead of CMD_0, and mute, cancel, OK and full screen have CMD_MHP_
// commands of their own. A key therefore sends something else here than in the dialogs or the main
// layout, even with the same code and label.
void MhpLayout(MapBuilder& b, const MhpKeys& k) {
  b.Layout("MHP-Anwendung", LAYOUT_MHP)
      .Digits(k.digits, CMD_MHP_0)
      .Key(k.red, CMD_RED, "Red")
      .Key(k.yellow, CMD_YELLOW, "Yellow")
      .Key(k.blue, CMD_BLUE, "Blue")
      .Key(k.green, CMD_GREEN, "Green")
      .Key(k.mute, CMD_MHP_MUTE, "Mute")
      .Key(k.cancel, CMD_MHP_CANCEL, k.cancelLabel)
      .Key(k.up, CMD_UP, "Up")
      .Key(k.down, CMD_DOWN, "Down")
      .Key(k.left, CMD_LEFT, "<-")
      .Key(k.right, CMD_RIGHT, "->")
      .Key(k.ok, CMD_MHP_OK, "Ok")
      .Key(k.full, CMD_MHP_FULL, k.fullLabel);
}


// RCType 5 and 6: one model of remote control, two sets of codes.
struct LargeRemoteKeys {
  // The calls name these with designated initializers, which must follow the order of declaration.
  // A member left out would be 0, and LargeRemote would then map key code 0.
  DWORD power, right, left, ok, down, up, pause, red, green, yellow, blue, rec, info, text, mute,
      full, tvRadio, volUp, volDown, chUp, chDown, epg, play, stop, forward, rewind, exit;
  DigitKeys digits;
};

// Builds seven layouts, or six without mouse mode. Yellow is the mouse switch: it turns the mode
// on from MainFrame and Play and off in the mouse layout, but remains a plain colour key in the
// MHP layout.
void LargeRemote(CTransTable& table, const LargeRemoteKeys& k) {
  MapBuilder b(table);
  b.Layout("MainFrame", LAYOUT_MAINFRAME)
      .Key(k.power, CMD_POWEROFF)
      .Key(k.right, CMD_EXPANDTREEITEM)
      .Key(k.left, CMD_COLLAPSETREEITEM)
      .Key(k.ok, CMD_SETCURRITEM, "OK")
      .Repeat(k.down, CMD_SELNEXTITEM)
      .Repeat(k.up, CMD_SELPREVITEM)
      .Key(k.pause, CMD_PAUSEONOFF, "Pause")
      .Key(k.red, CMD_TIMESHIFT, "Red")
      .Key(k.green, CMD_DOLBYONOFF, "Green")
      .OrMouse(k.yellow, CMD_POWER, "Yellow")
      .Key(k.rec, CMD_RECORDONOFF, "REC")
      .Key(k.info, CMD_INFOONOFF, "I")
      .Key(k.text, CMD_TELETEXT_ON, "Text")
      .Key(k.mute, CMD_TOGGLEMUTE)
      .Key(k.full, CMD_FULLONOFF)
      .Key(k.tvRadio, CMD_TOGGLERADIOTV, "TV/Radio")
      .Repeat(k.volUp, CMD_VOLUMEUP, "Vol+")
      .Repeat(k.volDown, CMD_VOLUMEDOWN, "Vol-")
      .Key(k.chUp, CMD_SETNEXTITEM, "Ch+")
      .Key(k.chDown, CMD_SETPREVITEM, "Ch-")
      .Key(k.epg, CMD_EPG_GUID_ON, "EPG")
      .Digits(k.digits, CMD_0)
      .Key(k.blue, CMD_POWER, "Blue");
  // Leaves out left, right, blue, text, EPG, TV/Radio and the digits of MainFrame and adds play,
  // stop, forward and rewind. In mouse mode no key of this layout sends CMD_POWER, since yellow
  // gives it up and blue is not mapped.
  b.Layout("Play", LAYOUT_PLAYING)
      .Key(k.power, CMD_POWEROFF)
      .Key(k.ok, CMD_SETCURRITEM, "OK")
      .Repeat(k.down, CMD_SELNEXTITEM)
      .Repeat(k.up, CMD_SELPREVITEM)
      .Key(k.info, CMD_INFOONOFF, "I")
      .Key(k.mute, CMD_TOGGLEMUTE)
      .Key(k.full, CMD_FULLONOFF)
      .Repeat(k.volUp, CMD_VOLUMEUP, "Vol+")
      .Repeat(k.volDown, CMD_VOLUMEDOWN, "Vol-")
      .Key(k.chUp, CMD_SETNEXTITEM, "Ch+")
      .Key(k.chDown, CMD_SETPREVITEM, "Ch-")
      .Key(k.play, CMD_PLAYPLAY)
      .Key(k.pause, CMD_PAUSEONOFF)
      .Key(k.stop, CMD_PLAYSTOP)
      .Key(k.forward, CMD_SEEKFW)
      .Key(k.rewind, CMD_SEEKRW)
      .Key(k.rec, CMD_RECORDONOFF)
      .Key(k.red, CMD_TIMESHIFT, "Red")
      .Key(k.green, CMD_DOLBYONOFF, "Green")
      .OrMouse(k.yellow, CMD_POWER, "Yellow");
  DialogDigits(b, LAYOUT_CAM, "Cam-Dialog", k.digits, k.ok, "OK", k.exit, "Exit");
  DialogDigits(b, LAYOUT_VIDEOTEXT, "VideoText-Dialog", k.digits, k.ok, "OK", k.exit, "Exit");
  // This dialog takes no digits, so DialogDigits does not fit.
  b.Layout("EPG-Dialog", LAYOUT_EPG).Key(k.ok, CMD_OK, "OK").Key(k.exit, CMD_CANCEL, "Exit");
  MhpLayout(b, {k.digits, k.red, k.yellow, k.blue, k.green, k.mute, k.exit, "Exit", k.up, k.down,
                k.left, k.right, k.ok, k.full, "FULL"});
  // Without mouse mode this call adds no layout; all it does is store the MHP layout before it.
  MouseKeys(b, "Mouse", k.up, k.down, k.left, k.right, k.ok, k.yellow);
}

}  // namespace

// Numbers outside 1 to 8 are traced and leave the table as it is, so the caller gets no result to
// test.
void CRemoteTransTable::InitKeyMapRC(int rcType) {
  switch (rcType) {
    case 1: return InitKeyMapRC1();
    case 2: return InitKeyMapRC2();
    case 3: return InitKeyMapRC3();
    case 4: return InitKeyMapRC4();
    case 5: return InitKeyMapRC5();
    case 6: return InitKeyMapRC6();
    case 7: return InitKeyMapRC7();
    case 8: return InitKeyMapRC8();
    default: TraceErr("ERROR: CBDASettings::InitRemoteControl()\nNo valid RC Type!");
  }
}

// The smallest map: main, CAM and mouse layouts only. MainFrame has no digits, so "0" (0x3000) can
// mean full screen there and is a digit only in the CAM dialog. Labels name the key and not the
// action: "SOURCE" sends the record command.
void CRemoteTransTable::InitKeyMapRC1() {
  MapBuilder b(*this);
  b.Layout("MainFrame", LAYOUT_MAINFRAME)
      .Repeat(0x3010, CMD_VOLUMEUP, "VOL+")
      .Repeat(0x3011, CMD_VOLUMEDOWN, "VOL-")
      .Repeat(0x3021, CMD_SELNEXTITEM, "CH-")
      .Repeat(0x3020, CMD_SELPREVITEM, "CH+")
      .Key(0x302E, CMD_SETCURRITEM, "FULL SCREEN")
      .Key(0x3022, CMD_RECORDONOFF, "SOURCE")
      .Key(0x3026, CMD_DOCKONOFF, "MINIMIZE")
      .Key(0x3000, CMD_FULLONOFF, "0")
      .Key(0x300F, CMD_TVONOFF, "TV")
      .Key(0x300C, CMD_RADIOONOFF, "RADIO")
      .MouseOnly(0x301E, "RESERVED");
  // 0x301E has three roles: it turns mouse mode on in MainFrame, cancels here, and turns mouse
  // mode off in the mouse layout.
  DialogDigits(b, LAYOUT_CAM, "Cam-Dialog", DigitRange(0x3000), 0x302E, "FULL SCREEN", 0x301E,
               "RESERVED");
  // MouseKeys adds its keys without labels, so this labelled layout is listed key by key. Channel
  // and volume keys stand in for the arrows.
  b.MouseLayout("Mouse")
      .Repeat(0x3020, CMD_MOUSEUP, "CH+")
      .Repeat(0x3021, CMD_MOUSEDOWN, "CH-")
      .Repeat(0x3011, CMD_MOUSELEFT, "VOL-")
      .Repeat(0x3010, CMD_MOUSERIGHT, "VOL+")
      .Key(0x302E, CMD_MOUSELBCLICK, "FULL SCREEN")
      .Key(0x301E, CMD_MOUSECONTROLOFF, "RESERVED");
}

// Red (0x37CB) sends time shift in MainFrame, or turns mouse mode on when that is configured. In
// Play it stays time shift either way, so this map enters mouse mode from MainFrame only.
void CRemoteTransTable::InitKeyMapRC2() {
  MapBuilder b(*this);
  b.Layout("MainFrame", LAYOUT_MAINFRAME)
      .Key(0x37FD, CMD_POWEROFF)
      .Repeat(0x37D0, CMD_VOLUMEUP)
      .Repeat(0x37D1, CMD_VOLUMEDOWN)
      .Key(0x37E5, CMD_SETCURRITEM, "OK")
      .Repeat(0x37E1, CMD_SELNEXTITEM)
      .Repeat(0x37E0, CMD_SELPREVITEM)
      .Key(0x37F5, CMD_PLAYPLAY)
      .Key(0x37F0, CMD_PLAYPAUSE)
      .Key(0x37F7, CMD_RECORDONOFF)
      .Key(0x37CF, CMD_TOGGLEMUTE)
      .Key(0x37FC, CMD_FULLONOFF)
      .Key(0x37E4, CMD_TVONOFF)
      .Key(0x37DE, CMD_RADIOONOFF)
      .OrMouse(0x37CB, CMD_TIMESHIFT, "Red")
      .Key(0x37EE, CMD_EPG_PAPER_ON, "Green")
      .Key(0x37F8, CMD_POWER, "Yellow")
      .Key(0x37E9, CMD_TELETEXT_ON, "Blue")
      .Key(0x37CC, CMD_INFOONOFF)
      .Digits(DigitRange(0x37C0), CMD_0);
  // TV, radio and the digits of MainFrame have no entry while playing; 0x37F2, 0x37F4 and 0x37F6
  // are mapped only here, for seeking and stop.
  b.Layout("Play", LAYOUT_PLAYING)
      .Key(0x37FD, CMD_POWEROFF)
      .Repeat(0x37D0, CMD_VOLUMEUP)
      .Repeat(0x37D1, CMD_VOLUMEDOWN)
      .Key(0x37E5, CMD_SETCURRITEM)
      .Repeat(0x37E1, CMD_SELNEXTITEM)
      .Repeat(0x37E0, CMD_SELPREVITEM)
      .Key(0x37CF, CMD_TOGGLEMUTE)
      .Key(0x37FC, CMD_FULLONOFF)
      .Key(0x37F5, CMD_PLAYPLAY)
      .Key(0x37F0, CMD_PLAYPAUSE)
      .Key(0x37F7, CMD_RECORDONOFF)
      .Repeat(0x37F2, CMD_SEEKRW)
      .Repeat(0x37F4, CMD_SEEKFW)
      .Repeat(0x37F6, CMD_PLAYSTOP)
      .Key(0x37CB, CMD_TIMESHIFT, "Red")
      .Key(0x37EE, CMD_EPG_PAPER_ON, "Green")
      .Key(0x37F8, CMD_POWER, "Yellow")
      .Key(0x37E9, CMD_TELETEXT_ON, "Blue")
      .Key(0x37CC, CMD_INFOONOFF);
  DialogDigits(b, LAYOUT_CAM, "Cam-Dialog", DigitRange(0x37C0), 0x37E5, "OK", 0x37DF,
               "Back/Exit");
  // The volume keys 0x37D1 and 0x37D0 serve as left and right, here and in the mouse layout.
  MhpLayout(b, {DigitRange(0x37C0), 0x37CB, 0x37F8, 0x37E9, 0x37EE, 0x37CF, 0x37DF, "Exit",
                0x37E0, 0x37E1, 0x37D1, 0x37D0, 0x37E5, 0x37FC, "FULL"});
  MouseKeys(b, "Mouse", 0x37E0, 0x37E1, 0x37D1, 0x37D0, 0x37E5, 0x37CB);
}

// 0x3550 and 0x354E are volume in MainFrame and Play, but right and left in the MHP and mouse
// layouts. 0x3559 is the only key of this map with CMD_POWER, and mouse mode takes it over.
void CRemoteTransTable::InitKeyMapRC3() {
  MapBuilder b(*this);
  b.Layout("MainFrame", LAYOUT_MAINFRAME)
      .Key(0x3541, CMD_POWEROFF)
      .Repeat(0x3550, CMD_VOLUMEUP)
      .Repeat(0x354E, CMD_VOLUMEDOWN)
      .Key(0x354F, CMD_SETCURRITEM)
      .Key(0x3552, CMD_FULLONOFF)
      .Repeat(0x3551, CMD_SELNEXTITEM)
      .Repeat(0x354D, CMD_SELPREVITEM)
      .Key(0x3554, CMD_RECORDONOFF)
      .Key(0x3555, CMD_PLAYPLAY)
      .Key(0x3556, CMD_PAUSEONOFF)
      .Key(0x3542, CMD_TOGGLEMUTE)
      .Key(0x3557, CMD_DOCKONOFF)
      .Key(0x355A, CMD_TOGGLERADIOTV)
      .Digits(kDigits354x, CMD_0)
      .OrMouse(0x3559, CMD_POWER, "M");
  // Two keys change their meaning while playing: 0x3554 goes from record to rewind and 0x3557 from
  // dock to forward. 0x3559 has no entry here unless mouse mode is on.
  b.Layout("Play", LAYOUT_PLAYING)
      .Key(0x3541, CMD_POWEROFF)
      .Repeat(0x3550, CMD_VOLUMEUP)
      .Repeat(0x354E, CMD_VOLUMEDOWN)
      .Key(0x354F, CMD_SETCURRITEM)
      .Key(0x3552, CMD_FULLONOFF)
      .Repeat(0x3551, CMD_SELNEXTITEM)
      .Repeat(0x354D, CMD_SELPREVITEM)
      .Key(0x3542, CMD_TOGGLEMUTE)
      .Key(0x3555, CMD_PLAYPLAY)
      .Key(0x3556, CMD_PAUSEONOFF)
      .Repeat(0x3554, CMD_SEEKRW)
      .Repeat(0x3557, CMD_SEEKFW)
      .MouseOnly(0x3559);
  DialogDigits(b, LAYOUT_CAM, "Cam-Dialog", kDigits354x, 0x354F, "OK", 0x3553, "ESC");
  DialogDigits(b, LAYOUT_VIDEOTEXT, "VideoText-Dialog", kDigits354x, 0x354F, "OK", 0x3553,
               "ESC");
  // Full screen moves to 0x3559 in this layout; 0x3552, which does it in MainFrame and Play, has
  // no entry. The colour codes are not in numeric order because MhpKeys wants yellow and blue
  // before green.
  MhpLayout(b, {kDigits354x, 0x3554, 0x3556, 0x3557, 0x3555, 0x3542, 0x3553, "ESC", 0x354D,
                0x3551, 0x354E, 0x3550, 0x354F, 0x3559, "M"});
  MouseKeys(b, "Mouse", 0x354D, 0x3551, 0x354E, 0x3550, 0x354F, 0x3559);
}

// Mouse mode has a key of its own, 0x3561, so no command is given up for it: 0x3559 keeps
// CMD_POWER in both modes, unlike in RCType 3.
void CRemoteTransTable::InitKeyMapRC4() {
  MapBuilder b(*this);
  b.Layout("MainFrame", LAYOUT_MAINFRAME)
      .Key(0x3541, CMD_POWEROFF)
      .Repeat(0x3551, CMD_SELNEXTITEM)
      .Repeat(0x354D, CMD_SELPREVITEM)
      .Key(0x3550, CMD_EXPANDTREEITEM)
      .Key(0x354E, CMD_COLLAPSETREEITEM)
      .Key(0x354F, CMD_SETCURRITEM)
      .Key(0x3542, CMD_FULLONOFF)
      .Repeat(0x3565, CMD_VOLUMEUP, "V+")
      .Repeat(0x3566, CMD_VOLUMEDOWN, "V-")
      .Key(0x3563, CMD_SETNEXTITEM, "CH+")
      .Key(0x3564, CMD_SETPREVITEM, "CH-")
      .Key(0x3554, CMD_RECORDONOFF, "Red")
      .Key(0x3555, CMD_TIMESHIFT, "Green")
      .Key(0x3556, CMD_PAUSEONOFF, "Yellow")
      .Key(0x3557, CMD_PLAYSTOP, "Blue")
      .Key(0x3558, CMD_TOGGLEMUTE)
      .Key(0x355A, CMD_TOGGLERADIOTV)
      .Digits(kDigits354x, CMD_0)
      .Key(0x3559, CMD_POWER, "Text")
      .MouseOnly(0x3561);
  // Red goes from record to time shift and green from time shift to play, while yellow and blue
  // keep pause and stop. Right and left (0x3550, 0x354E) seek instead of opening and closing tree
  // items.
  b.Layout("Play", LAYOUT_PLAYING)
      .Key(0x3541, CMD_POWEROFF)
      .Repeat(0x3551, CMD_SELNEXTITEM)
      .Repeat(0x354D, CMD_SELPREVITEM)
      .Key(0x354F, CMD_SETCURRITEM)
      .Key(0x3542, CMD_FULLONOFF)
      .Key(0x3558, CMD_TOGGLEMUTE)
      .Repeat(0x3565, CMD_VOLUMEUP, "V+")
      .Repeat(0x3566, CMD_VOLUMEDOWN, "V-")
      .Key(0x3563, CMD_SETNEXTITEM, "CH+")
      .Key(0x3564, CMD_SETPREVITEM, "CH-")
      .Key(0x3554, CMD_TIMESHIFT, "Red")
      .Key(0x3555, CMD_PLAYPLAY, "Green")
      .Key(0x3556, CMD_PAUSEONOFF, "Yellow")
      .Key(0x3557, CMD_PLAYSTOP, "Blue")
      .Key(0x3550, CMD_SEEKFW)
      .Key(0x354E, CMD_SEEKRW)
      .MouseOnly(0x3561, "OPT");
  DialogDigits(b, LAYOUT_CAM, "Cam-Dialog", kDigits354x, 0x354F, "OK", 0x3553, "Exit");
  DialogDigits(b, LAYOUT_VIDEOTEXT, "VideoText-Dialog", kDigits354x, 0x354F, "OK", 0x3553,
               "Exit");
  // Mute is 0x3558 and full screen 0x3542 here. In RCType 3 the code 0x3542 is mute, so these
  // lists cannot be copied from one map to the other.
  MhpLayout(b, {kDigits354x, 0x3554, 0x3556, 0x3557, 0x3555, 0x3558, 0x3553, "Exit", 0x354D,
                0x3551, 0x354E, 0x3550, 0x354F, 0x3542, "<->"});
  MouseKeys(b, "Mouse", 0x354D, 0x3551, 0x354E, 0x3550, 0x354F, 0x3561);
}

// Supplies codes only. A change to the layouts belongs in LargeRemote and then applies to RCType 6
// as well.
void CRemoteTransTable::InitKeyMapRC5() {
  LargeRemote(*this, {.power = 0x36CC, .right = 0x36F6, .left = 0x36F5, .ok = 0x36F7,
                      .down = 0x36F1, .up = 0x36F0, .pause = 0x36E3, .red = 0x36DC,
                      .green = 0x36DD, .yellow = 0x36DE, .blue = 0x36DF, .rec = 0x36ED,
                      .info = 0x36F2, .text = 0x36FF, .mute = 0x36CD, .full = 0x36FA,
                      .tvRadio = 0x36D5, .volUp = 0x36D0, .volDown = 0x36D1, .chUp = 0x36E0,
                      .chDown = 0x36E1, .epg = 0x36E2, .play = 0x36E8, .stop = 0x36FD,
                      .forward = 0x36FE, .rewind = 0x36EE, .exit = 0x36F3,
                      .digits = DigitRange(0x36C0)});
}

// Several codes also occur in RCType 3 and 4 with another meaning: 0x3552 is info here but full
// screen in RCType 3. The digits need kDigits354x, because the code of "0" follows that of "9" and
// DigitRange expects it first.
void CRemoteTransTable::InitKeyMapRC6() {
  LargeRemote(*this, {.power = 0x3541, .right = 0x3550, .left = 0x354E, .ok = 0x354F,
                      .down = 0x3551, .up = 0x354D, .pause = 0x357E, .red = 0x3554,
                      .green = 0x3555, .yellow = 0x3556, .blue = 0x3557, .rec = 0x357A,
                      .info = 0x3552, .text = 0x3559, .mute = 0x3558, .full = 0x3542,
                      .tvRadio = 0x355A, .volUp = 0x3565, .volDown = 0x3566, .chUp = 0x3563,
                      .chDown = 0x3564, .epg = 0x3562, .play = 0x357B, .stop = 0x357C,
                      .forward = 0x357F, .rewind = 0x357D, .exit = 0x3553,
                      .digits = kDigits354x});
}

// The digits run from 0x3540 to 0x3549, so 0x3541 is "1" here while it is power in RCType 3, 4 and
// 6. Power is 0x354C, which is "0" in those maps, so kDigits354x must not be used here.
void CRemoteTransTable::InitKeyMapRC7() {
  MapBuilder b(*this);
  b.Layout("MainFrame", LAYOUT_MAINFRAME)
      .Key(0x354C, CMD_POWEROFF)
      .Key(0x2555, CMD_EXPANDTREEITEM)
      .Key(0x2556, CMD_COLLAPSETREEITEM)
      .Key(0x2557, CMD_SETCURRITEM)
      .Repeat(0x2551, CMD_SELNEXTITEM)
      .Repeat(0x2550, CMD_SELPREVITEM)
      .Key(0x2563, CMD_PAUSEONOFF)
      .Key(0x2562, CMD_TIMESHIFT)
      .Key(0x2561, CMD_RECORDONOFF)
      .Key(0x256B, CMD_INFOONOFF)
      .Key(0x256C, CMD_TREEONOFF)
      .Key(0x3561, CMD_TOGGLEMUTE)
      .Key(0x256A, CMD_FULLONOFF)
      .Key(0x256D, CMD_DOCKONOFF)
      .Key(0x255B, CMD_TOGGLERADIOTV)
      .Repeat(0x3565, CMD_VOLUMEUP)
      .Repeat(0x3566, CMD_VOLUMEDOWN)
      .Key(0x354D, CMD_SETNEXTITEM)
      .Key(0x354E, CMD_SETPREVITEM)
      .Digits(DigitRange(0x3540), CMD_0)
      .Key(0x2564, CMD_POWER, "Blue")
      .MouseOnly(0x3560);
  // While playing, 0x2561 goes from record to time shift, 0x2562 from time shift to play and
  // 0x2564 from CMD_POWER to stop. 0x2555 and 0x2556 seek instead of working on the tree.
  b.Layout("Play", LAYOUT_PLAYING)
      .Key(0x354C, CMD_POWEROFF)
      .Key(0x2557, CMD_SETCURRITEM)
      .Repeat(0x2551, CMD_SELNEXTITEM)
      .Repeat(0x2550, CMD_SELPREVITEM)
      .Key(0x256B, CMD_INFOONOFF)
      .Key(0x256C, CMD_TREEONOFF)
      .Key(0x3561, CMD_TOGGLEMUTE)
      .Key(0x256A, CMD_FULLONOFF)
      .Key(0x256D, CMD_DOCKONOFF)
      .Repeat(0x3565, CMD_VOLUMEUP)
      .Repeat(0x3566, CMD_VOLUMEDOWN)
      .Key(0x354D, CMD_SETNEXTITEM)
      .Key(0x354E, CMD_SETPREVITEM)
      .Key(0x2561, CMD_TIMESHIFT)
      .Key(0x2562, CMD_PLAYPLAY)
      .Key(0x2563, CMD_PAUSEONOFF)
      .Key(0x2564, CMD_PLAYSTOP)
      .Key(0x2555, CMD_SEEKFW)
      .Key(0x2556, CMD_SEEKRW)
      .MouseOnly(0x3560);
  DialogDigits(b, LAYOUT_CAM, "Cam-Dialog", DigitRange(0x3540), 0x2557, "OK", 0x255C, "ESC");
  DialogDigits(b, LAYOUT_VIDEOTEXT, "VideoText-Dialog", DigitRange(0x3540), 0x2557, "OK", 0x255C,
               "ESC");
  // 0x2556 comes before 0x2555 because MhpKeys takes left before right; MouseKeys below expects
  // the same order.
  MhpLayout(b, {DigitRange(0x3540), 0x2561, 0x2563, 0x2564, 0x2562, 0x3561, 0x255C, "ESC",
                0x2550, 0x2551, 0x2556, 0x2555, 0x2557, 0x256A, "FULL"});
  MouseKeys(b, "Mousse", 0x2550, 0x2551, 0x2556, 0x2555, 0x2557, 0x3560);
}

// Mouse mode changes nothing in this map, which has neither a switch key nor a mouse layout. The
// two codes of a pair differ by 0x1000, as 0x3297 and 0x2297 do, and need the same command and
// label: an edit to one half has to be made to the other.
void CRemoteTransTable::InitKeyMapRC8() {
  MapBuilder b(*this);
  // Each pair of codes that differ in the second start bit are the two halves of one key.
  b.Layout("MainFrame", LAYOUT_MAINFRAME)
      .Key(0x328C, CMD_POWEROFF)
      .Key(0x3297, CMD_SETCURRITEM, "OK")
      .Key(0x2297, CMD_SETCURRITEM, "OK")
      .Key(0x328A, CMD_TIMESHIFT, "-/--")
      .Key(0x32B8, CMD_DOLBYONOFF, "EXT")
      .Key(0x32AB, CMD_RECORDONOFF, "Red")
      .Key(0x22AB, CMD_RECORDONOFF, "Red")
      .Key(0x328F, CMD_INFOONOFF, "I")
      .Key(0x228F, CMD_INFOONOFF, "I")
      .Key(0x32BC, CMD_TELETEXT_ON, "TXT")
      .Key(0x32AF, CMD_EPG_GUID_ON, "EPG")
      .Key(0x328D, CMD_TOGGLEMUTE)
      .Key(0x32AE, CMD_FULLONOFF, "Blue")
      .Key(0x22AE, CMD_FULLONOFF, "Blue")
      .Key(0x32A2, CMD_SETLASTITEM, "Exit")
      .Key(0x32AC, CMD_PLAYPLAY, "Green")
      .Key(0x22AC, CMD_PLAYPLAY, "Green")
      .Key(0x32AD, CMD_PAUSEONOFF, "Yellow")
      .Key(0x22AD, CMD_PAUSEONOFF, "Yellow")
      .Key(0x3293, CMD_TOGGLERADIOTV, "TV/Radio")
      .Key(0x2293, CMD_TOGGLERADIOTV, "TV/Radio")
      .Repeat(0x3290, CMD_VOLUMEUP, "Vol+")
      .Repeat(0x3291, CMD_VOLUMEDOWN, "Vol-")
      .Key(0x32A0, CMD_SETNEXTITEM, "Ch+")
      .Key(0x32A1, CMD_SETPREVITEM, "Ch-")
      .Digits(DigitRange(0x3280), CMD_0);
  // Record, teletext, EPG, exit, TV/Radio and the digits have no entry while playing. Pairs must
  // be complete here too.
  b.Layout("Play", LAYOUT_PLAYING)
      .Key(0x328C, CMD_POWEROFF)
      .Key(0x3297, CMD_SETCURRITEM, "OK")
      .Key(0x2297, CMD_SETCURRITEM, "OK")
      .Key(0x328A, CMD_TIMESHIFT, "-/--")
      .Key(0x32B8, CMD_DOLBYONOFF, "EXT")
      .Key(0x328F, CMD_INFOONOFF, "I")
      .Key(0x228F, CMD_INFOONOFF, "I")
      .Key(0x328D, CMD_TOGGLEMUTE)
      .Key(0x32AE, CMD_FULLONOFF, "Blue")
      .Key(0x22AE, CMD_FULLONOFF, "Blue")
      .Repeat(0x3290, CMD_VOLUMEUP, "Vol+")
      .Repeat(0x3291, CMD_VOLUMEDOWN, "Vol-")
      .Key(0x32A0, CMD_SETNEXTITEM, "Ch+")
      .Key(0x32A1, CMD_SETPREVITEM, "Ch-")
      .Key(0x32AC, CMD_PLAYPLAY, "Green")
      .Key(0x22AC, CMD_PLAYPLAY, "Green")
      .Key(0x32AD, CMD_PAUSEONOFF, "Yellow")
      .Key(0x22AD, CMD_PAUSEONOFF, "Yellow");
  // Both dialogs use the same keys and differ only in id and name. DialogDigits cannot build them,
  // as OK has two codes. "Exit" cancels here but sends CMD_SETLASTITEM in MainFrame.
  for (auto [id, name] : {std::pair{LAYOUT_CAM, "Cam-Dialog"},
                          std::pair{LAYOUT_VIDEOTEXT, "VideoText-Dialog"}})
    b.Layout(name, id)
        .Digits(DigitRange(0x3280), CMD_0)
        .Key(0x3297, CMD_OK, "OK")
        .Key(0x2297, CMD_OK, "OK")
        .Key(0x32A2, CMD_CANCEL, "Exit");
  // OK again needs both codes, or only one half of the key would confirm.
  b.Layout("EPG-Dialog", LAYOUT_EPG)
      .Key(0x3297, CMD_OK, "OK")
      .Key(0x2297, CMD_OK, "OK")
      .Key(0x32A2, CMD_CANCEL, "Exit");
}

// The codes are Windows virtual-key codes: a letter has the code of its capital in ASCII (0x0049
// is "I"), and 0x0060 to 0x0069 are the keypad digits, so the digit row above the letters is not
// mapped. There are just two layouts, and mouse mode has no influence on them.
void CKeyboardTransTable::InitKeyMap() {
  MapBuilder b(*this);
  // Keypad "*" and "/" (the division sign, UTF-8).
  b.Layout("MainFrame", LAYOUT_MAINFRAME)
      .Repeat(0x006F, CMD_VOLUMEDOWN, "\xC3\xB7")
      .Repeat(0x006A, CMD_VOLUMEUP, "*")
      .Key(0x0027, CMD_EXPANDTREEITEM, "Right")
      .Key(0x0025, CMD_COLLAPSETREEITEM, "Left")
      .Repeat(0x0028, CMD_SELNEXTITEM, "Down")
      .Repeat(0x0026, CMD_SELPREVITEM, "Up")
      .Key(0x000D, CMD_SETCURRITEM, "Return")
      .Key(0x0049, CMD_INFOONOFF, "I")
      .Key(0x0054, CMD_TREEONOFF, "T")
      .Key(0x004D, CMD_TOGGLEMUTE, "M")
      .Key(0x0046, CMD_FULLONOFF, "F")
      .Key(0x0044, CMD_DOCKONOFF, "D")
      .Key(0x0056, CMD_TVONOFF, "V")
      .Key(0x004F, CMD_RADIOONOFF, "O")
      .Key(0x006B, CMD_SETNEXTITEM, "+")
      .Key(0x006D, CMD_SETPREVITEM, "-")
      .Key(0x0052, CMD_RECORDONOFF, "R")
      .Key(0x0050, CMD_PAUSEONOFF, "P")
      .Key(0x0051, CMD_ZOOM_PAN_SCAN, "Q")
      .Digits(DigitRange(0x0060), CMD_0);
  // V goes from TV on/off to seeking forward, with Z for the way back. The arrows keep their tree
  // and list commands, unlike the remotes whose left and right seek while playing. R, O and the
  // keypad digits have no entry here.
  b.Layout("Play", LAYOUT_PLAYING)
      .Repeat(0x006F, CMD_VOLUMEDOWN, "\xC3\xB7")
      .Repeat(0x006A, CMD_VOLUMEUP, "*")
      .Key(0x0027, CMD_EXPANDTREEITEM, "Right")
      .Key(0x0025, CMD_COLLAPSETREEITEM, "Left")
      .Repeat(0x0028, CMD_SELNEXTITEM, "Down")
      .Repeat(0x0026, CMD_SELPREVITEM, "Up")
      .Key(0x000D, CMD_SETCURRITEM, "Return")
      .Key(0x006B, CMD_SETNEXTITEM, "+")
      .Key(0x006D, CMD_SETPREVITEM, "-")
      .Key(0x0049, CMD_INFOONOFF, "I")
      .Key(0x0054, CMD_TREEONOFF, "T")
      .Key(0x004D, CMD_TOGGLEMUTE, "M")
      .Key(0x0046, CMD_FULLONOFF, "F")
      .Key(0x0044, CMD_DOCKONOFF, "D")
      .Key(0x004C, CMD_PLAYPLAY, "L")
      .Key(0x0050, CMD_PAUSEONOFF, "P")
      .Repeat(0x005A, CMD_SEEKRW, "Z")
      .Repeat(0x0056, CMD_SEEKFW, "V")
      .Key(0x0051, CMD_ZOOM_PAN_SCAN, "Q");
}
