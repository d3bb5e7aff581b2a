#include "remote/TransTable.h"

#include <vector>

#include "foundation/Trace.h"
#include "remote/CommandCodes.h"
#include "settings/BDASettings.h"

CRemoteTransTable glbRemoteTransTable;
CKeyboardTransTable glbKeyboardTransTable;

namespace {

// One command a key may be given: its code, the name its language key is made of ("IDS_" and
// the name) unless a key is given, and its group.
struct CommandRow {
  WORD command;
  const char* name;
  int group;
  bool repeat = false;
  const char* langKey = nullptr;
  bool mouseOnly = false;  // only with "MouseControl"
};

using CommandRows = std::vector<CommandRow>;

void AppendDigits(CommandRows& rows, WORD first, const char* const names[10], int group) {
  for (WORD n = 0; n < 10; ++n) rows.push_back({WORD(first + n), names[n], group});
}

const char* const kDigitNames[10] = {"CMD_0", "CMD_1", "CMD_2", "CMD_3", "CMD_4",
                                     "CMD_5", "CMD_6", "CMD_7", "CMD_8", "CMD_9"};
const char* const kMhpDigitNames[10] = {"CMD_MHP_0", "CMD_MHP_1", "CMD_MHP_2", "CMD_MHP_3",
                                        "CMD_MHP_4", "CMD_MHP_5", "CMD_MHP_6", "CMD_MHP_7",
                                        "CMD_MHP_8", "CMD_MHP_9"};

const CommandRow kTreeRows[] = {
    {CMD_TOGGLEEXPAND, "CMD_TOGGLEEXPAND", 5},   {CMD_COLLAPSETREEITEM, "CMD_COLLAPSETREEITEM", 5},
    {CMD_EXPANDTREEITEM, "CMD_EXPANDTREEITEM", 5}, {CMD_SELNEXTITEM, "CMD_SELNEXTITEM", 5},
    {CMD_SELPREVITEM, "CMD_SELPREVITEM", 5},     {CMD_SELLASTITEM, "CMD_SELLASTITEM", 5},
    {CMD_SETCURRITEM, "CMD_SETCURRITEM", 5},     {CMD_SETNEXTITEM, "CMD_SETNEXTITEM", 5},
    {CMD_SETPREVITEM, "CMD_SETPREVITEM", 5},     {CMD_SETLASTITEM, "CMD_SETLASTITEM", 5},
};

CommandRows MainFrameCommands() {
  CommandRows rows = {
      {CMD_INFOONOFF, "CMD_INFOONOFF", 3},
      {CMD_FULLONOFF, "CMD_FULLONOFF", 3},
      {CMD_DOCKONOFF, "CMD_DOCKONOFF", 3},
      {CMD_RADIOONOFF, "CMD_RADIOONOFF", 3},
      {CMD_TVONOFF, "CMD_TVONOFF", 3},
      {CMD_TOGGLERADIOTV, "CMD_TOGGLERADIOTV", 3},
      {CMD_HEARTONOFF, "CMD_HEARTONOFF", 3},
      {CMD_KEYONOFF, "CMD_KEYONOFF", 3},
      {CMD_ANALOGONOFF, "CMD_ANALOGONOFF", 3},
      {CMD_STOPPIP, "CMD_STOPPIP", 3},
      {CMD_HIDEPIP, "CMD_HIDEPIP", 3},
      {CMD_PIPA, "CMD_PIPA", 3},
      {CMD_PIPB, "CMD_PIPB", 3},
      {CMD_PIPC, "CMD_PIPC", 3},
      {CMD_PIPD, "CMD_PIPD", 3},
      {CMD_TELETEXT_ON, "CMD_TELETEXT_ON", 3},
      {CMD_EPG_GUID_ON, "CMD_EPG_GUID_ON", 3},
      {CMD_EPG_PAPER_ON, "CMD_EPG_PAPER_ON", 3},
      {CMD_ZOOM_PAN_SCAN, "CMD_ZOOM_PAN_SCAN", 3},
      {CMD_PLAYPAUSE, "CMD_PLAYPAUSE", 2},
      {CMD_PLAYPLAY, "CMD_PLAYPLAY", 2},
      {CMD_PAUSEONOFF, "CMD_PAUSEONOFF", 2},
      {CMD_RECORDSTART, "CMD_RECORDSTART", 2},
      {CMD_RECORDSTOP, "CMD_RECORDSTOP", 2},
      {CMD_RECORDONOFF, "CMD_RECORDONOFF", 2},
      {CMD_TIMESHIFT, "CMD_TIMESHIFT", 2},
      {CMD_TOGGLEMUTE, "CMD_TOGGLEMUTE", 4},
      {CMD_VOLUMEUP, "CMD_VOLUMEUP", 4},
      {CMD_VOLUMEDOWN, "CMD_VOLUMEDOWN", 4},
      {CMD_DOLBYONOFF, "CMD_DOLBYONOFF", 4},
      {CMD_POWEROFF, "CMD_POWEROFF", 4},
      {CMD_STANDBY, "CMD_STANDBY", 4},
      {CMD_SHUTDOWN, "CMD_SHUTDOWN", 4},
      {CMD_HIBERNATE, "CMD_HIBERNATE", 4},
  };
  rows.insert(rows.end(), std::begin(kTreeRows), std::end(kTreeRows));
  rows.push_back({CMD_POWER, "CMD_POWER", 9});
  AppendDigits(rows, CMD_0, kDigitNames, 8);
  rows.push_back({CMD_MOUSECONTROLON, "CMD_MOUSECONTROLON", 6, false, nullptr, true});
  return rows;
}

CommandRows PlayingCommands() {
  CommandRows rows = {
      {CMD_INFOONOFF, "CMD_INFOONOFF", 3},
      {CMD_FULLONOFF, "CMD_FULLONOFF", 3},
      {CMD_DOCKONOFF, "CMD_DOCKONOFF", 3},
      {CMD_HEARTONOFF, "CMD_HEARTONOFF", 3},
      {CMD_TREEONOFF, "CMD_TREEONOFF", 3},
      {CMD_STOPPIP, "CMD_STOPPIP", 3},
      {CMD_HIDEPIP, "CMD_HIDEPIP", 3},
      {CMD_PIPA, "CMD_PIPA", 3},
      {CMD_PIPB, "CMD_PIPB", 3},
      {CMD_PIPC, "CMD_PIPC", 3},
      {CMD_PIPD, "CMD_PIPD", 3},
      {CMD_ZOOM_PAN_SCAN, "CMD_ZOOM_PAN_SCAN", 3},
      {CMD_PLAYPAUSE, "CMD_PLAYPAUSE", 2},
      {CMD_PLAYPLAY, "CMD_PLAYPLAY", 2},
      {CMD_PLAYSTOP, "CMD_PLAYSTOP", 2},
      {CMD_PAUSEONOFF, "CMD_PAUSEONOFF", 2},
      {CMD_SEEKFW, "CMD_SEEKFW", 2},
      {CMD_SEEKRW, "CMD_SEEKRW", 2},
      {CMD_TIMESHIFT, "CMD_TIMESHIFT", 2},
      {CMD_TOGGLEMUTE, "CMD_TOGGLEMUTE", 4},
      {CMD_VOLUMEUP, "CMD_VOLUMEUP", 4, true},
      {CMD_VOLUMEDOWN, "CMD_VOLUMEDOWN", 4, true},
      {CMD_POWEROFF, "CMD_POWEROFF", 4},
      {CMD_DOLBYONOFF, "CMD_DOLBYONOFF", 4},
  };
  rows.insert(rows.end(), std::begin(kTreeRows), std::end(kTreeRows));
  rows.push_back({CMD_MOUSECONTROLON, "CMD_MOUSECONTROLON", 6, false, nullptr, true});
  return rows;
}

const CommandRow kDialogRows[] = {
    {CMD_OK, "CMD_OK", 7}, {CMD_CLOSE, "CMD_CLOSE", 7}, {CMD_CANCEL, "CMD_CANCEL", 7}};

CommandRows DialogCommands(bool digits) {
  CommandRows rows;
  if (digits) AppendDigits(rows, CMD_0, kDigitNames, 8);
  rows.insert(rows.end(), std::begin(kDialogRows), std::end(kDialogRows));
  return rows;
}

CommandRows MhpCommands() {
  CommandRows rows;
  for (WORD n = 0; n < 10; ++n)
    rows.push_back({WORD(CMD_MHP_0 + n), kMhpDigitNames[n], 9, false, nullptr});
  static const char* const kDigitKeys[10] = {"IDS_CMD_0", "IDS_CMD_1", "IDS_CMD_2", "IDS_CMD_3",
                                             "IDS_CMD_4", "IDS_CMD_5", "IDS_CMD_6", "IDS_CMD_7",
                                             "IDS_CMD_8", "IDS_CMD_9"};
  for (WORD n = 0; n < 10; ++n) rows[n].langKey = kDigitKeys[n];
  const CommandRow more[] = {
      {CMD_RED, "CMD_RED", 9},
      {CMD_YELLOW, "CMD_YELLOW", 9},
      {CMD_BLUE, "CMD_BLUE", 9},
      {CMD_GREEN, "CMD_GREEN", 9},
      {CMD_MHP_MUTE, "CMD_MHP_MUTE", 9, false, "IDS_CMD_TOGGLEMUTE"},
      {CMD_MHP_CANCEL, "CMD_MHP_CANCEL", 9, false, "IDS_CMD_CANCEL"},
      {CMD_UP, "CMD_UP", 9},
      {CMD_DOWN, "CMD_DOWN", 9},
      {CMD_LEFT, "CMD_LEFT", 9},
      {CMD_RIGHT, "CMD_RIGHT", 9},
      {CMD_MHP_OK, "CMD_MHP_OK", 9, false, "IDS_CMD_OK"},
      {CMD_MHP_FULL, "CMD_MHP_FULL", 9, false, "IDS_CMD_FULLONOFF"},
  };
  rows.insert(rows.end(), std::begin(more), std::end(more));
  return rows;
}

CommandRows MouseCommands() {
  return {
      {CMD_MOUSEUP, "CMD_MOUSEUP", 6},         {CMD_MOUSEDOWN, "CMD_MOUSEDOWN", 6},
      {CMD_MOUSELEFT, "CMD_MOUSELEFT", 6},     {CMD_MOUSERIGHT, "CMD_MOUSERIGHT", 6},
      {CMD_MOUSELBCLICK, "CMD_MOUSELBCLICK", 6}, {CMD_MOUSECONTROLOFF, "CMD_MOUSECONTROLOFF", 6},
  };
}

// Entries are keyed by their ordinal 1..N; none is enabled.
std::unique_ptr<CCmdLayout> BuildCommandLayout(const char* name, int id, const CommandRows& rows,
                                               bool mouseControl) {
  auto layout = std::make_unique<CCmdLayout>(name, id);
  DWORD ordinal = 0;
  for (const CommandRow& row : rows) {
    if (row.mouseOnly && !mouseControl) continue;
    ++ordinal;
    const std::string langKey = row.langKey ? row.langKey : std::string("IDS_") + row.name;
    layout->SetAt(std::make_unique<CRCCommando>(ordinal, ordinal, std::string(), row.command,
                                                langKey, row.repeat ? TRUE : FALSE, FALSE,
                                                row.group));
  }
  return layout;
}

bool MouseControlOn() { return glbSettings && glbSettings->MouseControl != 0; }

}  // namespace

CTransTable::~CTransTable() {
  DeleteLayouts(m_mapKeyLayouts);
  DeleteLayouts(m_mapCmdLayouts);
}

void CTransTable::CreateCommandLayouts(int /*flag*/) {
  const bool mouse = MouseControlOn();
  // All anew: with "MouseControl" gone off, layout 7 must not stay from an earlier build.
  DeleteLayouts(m_mapCmdLayouts);
  m_mapCmdLayouts[LAYOUT_MAINFRAME] =
      BuildCommandLayout("MainFrame", LAYOUT_MAINFRAME, MainFrameCommands(), mouse);
  m_mapCmdLayouts[LAYOUT_PLAYING] =
      BuildCommandLayout("Playing", LAYOUT_PLAYING, PlayingCommands(), mouse);
  m_mapCmdLayouts[LAYOUT_CAM] =
      BuildCommandLayout("Cam-Dialog", LAYOUT_CAM, DialogCommands(true), mouse);
  m_mapCmdLayouts[LAYOUT_VIDEOTEXT] =
      BuildCommandLayout("VideoText-Dialog", LAYOUT_VIDEOTEXT, DialogCommands(true), mouse);
  m_mapCmdLayouts[LAYOUT_EPG] =
      BuildCommandLayout("EPG-Dialog", LAYOUT_EPG, DialogCommands(false), mouse);
  m_mapCmdLayouts[LAYOUT_MHP] =
      BuildCommandLayout("MHP-Anwendung", LAYOUT_MHP, MhpCommands(), mouse);
  if (mouse)
    m_mapCmdLayouts[LAYOUT_MOUSE] =
        BuildCommandLayout("MouseControl", LAYOUT_MOUSE, MouseCommands(), mouse);
}

CCmdLayout* CTransTable::FindLayout(const LayoutMap& map, int layoutId) const {
  auto it = map.find(layoutId);
  if (it != map.end() && it->second) return it->second.get();
  TraceErr("CTransTable::FindLayout() LayoutID: %d not found", layoutId);
  return nullptr;
}

void CTransTable::ClearKeyLayouts() { DeleteLayouts(m_mapKeyLayouts); }

void CTransTable::DeleteLayouts(LayoutMap& map) { map.clear(); }

void CTransTable::AddNewRCCommando(CCmdLayout& layout, DWORD keyCode, const std::string& keyName,
                                   WORD command, const std::string& langKey, BOOL repeat,
                                   BOOL enabled, int group) {
  layout.AddNewRCCommando(keyCode, keyName, command, langKey, repeat, enabled, group,
                          FindLayout(m_mapCmdLayouts, layout.m_nLayoutID));
}

KeyLookup CTransTable::LookupKey(int layoutId, DWORD keyCode, int repeatCount) const {
  KeyLookup lookup;
  lookup.layout = FindLayout(m_mapKeyLayouts, layoutId);
  if (!lookup.layout) return lookup;
  lookup.result = KeyLookup::NO_ENTRY;
  auto it = lookup.layout->m_mapCommandos.find(keyCode);
  if (it == lookup.layout->m_mapCommandos.end() || !it->second || !it->second->m_bEnabled)
    return lookup;
  lookup.entry = it->second.get();
  if (repeatCount > 0 && !lookup.entry->m_bRepeat) {
    lookup.result = KeyLookup::REPEAT_DROPPED;
    return lookup;
  }
  lookup.result = KeyLookup::COMMAND;
  lookup.command = lookup.entry->m_wCommand;
  return lookup;
}
