// The two key translation tables: remote-control key codes and keyboard virtual-key codes to
// dispatcher commands. Each table holds, by layout id (the situation the user is in), the
// command layouts (the commands that may be given a key, with their texts and groups; built in
// code, never stored) and the key layouts (key code -> command; stored per receiver, or built
// from the built-in maps).
//
// A key layout keeps only its id: an entry added to it takes language key, text and group from
// the command layout of the same id as that is at the time (AddNewRCCommando).
//
// The "MouseControl" setting decides whether layout 7 and the mouse-mode command
// CMD_MOUSECONTROLON exist; it is read from glbSettings when the layouts are built, loaded or
// defaulted (off without one).
//
// Threads: GUI thread only (settings load and save, the key pages, the main window's key
// handlers). The infrared receivers never touch the tables; they post key codes.
#pragma once

#include <string>

#include "platform/core/Types.h"
#include "seams/CmdLayout.h"
#include "settings/TransTableApi.h"

namespace platform {
class RegKey;
}

// Layout ids: the situation a key is pressed in.
enum LayoutId : int {
  LAYOUT_MAINFRAME = 1,  // none of the others; to the dispatcher
  LAYOUT_PLAYING = 2,    // a play graph is current; to the dispatcher
  LAYOUT_CAM = 3,        // the CAM menu dialog is visible; to its key handler
  LAYOUT_VIDEOTEXT = 4,  // the teletext window exists; to its key handler
  LAYOUT_EPG = 5,        // the guide window is visible; to its key handler
  LAYOUT_MHP = 6,        // never chosen: its codes are written for the MHP browser
  LAYOUT_MOUSE = 7,      // mouse mode; to the dispatcher
  LAYOUT_FIRST = LAYOUT_MAINFRAME,
  LAYOUT_LAST = LAYOUT_MOUSE,
};

// What a key comes to in one layout (CTransTable::LookupKey).
struct KeyLookup {
  enum Result : int {
    NO_LAYOUT,       // the table has no key layout of the id (traced by FindLayout)
    NO_ENTRY,        // the key is not assigned there, or its entry is not enabled
    REPEAT_DROPPED,  // a repeated key message for an entry without the repeat flag
    COMMAND,         // `command` goes to the layout's target
  };
  Result result = NO_LAYOUT;
  WORD command = 0;
  const CCmdLayout* layout = nullptr;   // the key layout (its name for traces), when found
  const CRCCommando* entry = nullptr;   // the entry (its text for traces), when found
};

class CTransTable {
 public:
  CTransTable() = default;
  virtual ~CTransTable();
  CTransTable(const CTransTable&) = delete;
  CTransTable& operator=(const CTransTable&) = delete;

  // Builds the command layouts 1 to 6, and 7 with "MouseControl", replacing those there were.
  // The flag is the settings load's and changes nothing: both tables build the same layouts.
  void CreateCommandLayouts(int flag = 1);
  // The layout of the id in the map; null with the trace "... LayoutID: %d not found".
  CCmdLayout* FindLayout(const LayoutMap& map, int layoutId) const;
  // Deletes every key layout with its entries.
  void ClearKeyLayouts();
  static void DeleteLayouts(LayoutMap& map);
  // Adds an entry to a key layout, linked to this table's command layout of the layout's id
  // (see CCmdLayout::AddNewRCCommando).
  void AddNewRCCommando(CCmdLayout& layout, DWORD keyCode, const std::string& keyName,
                        WORD command, const std::string& langKey, BOOL repeat, BOOL enabled,
                        int group);

  // Stores the key layouts under the current user's key (format in KeyMapRegistry.h).
  void Save(const std::string& key);
  // Replaces the key layouts with the stored ones; TRUE when at least one layout was stored.
  BOOL Load(const std::string& key);

  // The key's entry in the key layout of the id, and what to do with it. `repeatCount` is the
  // key message's (0 a new press). The main window passes remote codes reduced to their low 16
  // bits (RemoteKeyOfMessage) and keyboard keys as virtual-key codes.
  KeyLookup LookupKey(int layoutId, DWORD keyCode, int repeatCount) const;

  LayoutMap m_mapKeyLayouts;  // the user's assignments
  LayoutMap m_mapCmdLayouts;  // the commands that may be assigned

 private:
  BOOL LoadLayout(CCmdLayout& layout, const platform::RegKey& key, bool mouseControl);
};

// The table types the settings carry (TransTableApi.h) over the shared table.
template <class Api>
class CTransTableOf : public CTransTable, public Api {
 public:
  void CreateCommandLayouts(int flag) override { CTransTable::CreateCommandLayouts(flag); }
  BOOL Load(const std::string& key) override { return CTransTable::Load(key); }
  void Save(const std::string& key) override { CTransTable::Save(key); }
  void ClearKeyLayouts() override { CTransTable::ClearKeyLayouts(); }
  LayoutMap* GetKeyLayouts() override { return &m_mapKeyLayouts; }
  const LayoutMap* GetCommandLayouts() const override { return &m_mapCmdLayouts; }
};

// Remote-control key codes: RC-5 frames 0x3000 | address << 6 | command without the toggle (and
// 0x2xxx for the extended commands of RCType 7 and 8), as the main window looks them up.
class CRemoteTransTable final : public CTransTableOf<IRemoteTransTable> {
 public:
  // The built-in map of the remote-control model 1 to 8; another type builds nothing and
  // traces. The key layouts are not emptied first (the settings do that).
  void InitKeyMapRC(int rcType) override;
  void InitKeyMapRC1();
  void InitKeyMapRC2();
  void InitKeyMapRC3();
  void InitKeyMapRC4();
  void InitKeyMapRC5();
  void InitKeyMapRC6();
  void InitKeyMapRC7();
  void InitKeyMapRC8();
};

// Keyboard virtual-key codes (settings/pages/VirtualKeyNameTable.h maps Qt keys to them).
class CKeyboardTransTable final : public CTransTableOf<IKeyboardTransTable> {
 public:
  // The built-in keyboard map (layouts 1 and 2).
  void InitKeyMap() override;
};

// The two tables of the program, empty until the settings load fills them. They outlive the
// settings object (hand them over with AddRemoteTables, RemoteSubsystem.h).
extern CRemoteTransTable glbRemoteTransTable;
extern CKeyboardTransTable glbKeyboardTransTable;
