/*
 * Supplies both translation tables with the commands that can be given a key, and turns a key
 * press into one of them. BuildCommandLayout flattens a row list into a CCmdLayout, and
 * CreateCommandLayouts puts the results into m_mapCmdLayouts. Assignments live apart in
 * m_mapKeyLayouts, the one map LookupKey reads. The two meet in AddNewRCCommando, which passes the
 * command layout of the same id along with a new key entry, so command layouts have to be built
 * before key entries are added.
 */
#include "remote/TransTable.h"

#include <vector>

#include "foundation/Trace.h"
#include "seams/CommandCodes.h"
#include "settings/BDASettings.h"

CRemoteTransTable glbRemoteTransTable;
CKeyboardTransTable glbKeyboardTransTable;

namespace {

// One command a key may be given: its code, the language key of its text and its group.
struct CommandRow {
  WORD command;
  const char* langKey;
  int group;
  // Rows are initialised by position, so one that sets mouseOnly has to spell out repeat as well
  // (6, false, true); rows with three values leave both flags false.
  bool repeat = false;
  bool mouseOnly = false;  // only with "MouseControl"
};

using CommandRows = std::vector<CommandRow>;

// The digits' texts, also those of the MHP digits.
const char* const kDigitKeys[10] = {"IDS_CMD_0", "IDS_CMD_1", "IDS_CMD_2", "IDS_CMD_3",
                                    "IDS_CMD_4", "IDS_CMD_5", "IDS_CMD_6", "IDS_CMD_7",
                                    "IDS_CMD_8", "IDS_CMD_9"};

// The ten codes have to be consecutive from first on: with CMD_0, n = 7 pairs CMD_0 + 7 with
// IDS_CMD_7.
void AppendDigits(CommandRows& rows, WORD first, int group) {
  for (WORD n = 0; n < 10; ++n) rows.push_back({WORD(first + n), kDigitKeys[n], group});
}

// Shared by the main-frame and playing lists, so a row added here shows up in both. The ordinals
// differ: these ten rows become 35 to 44 in the first and 25 to 34 in the second.
const CommandRow kTreeRows[] = {
    {CMD_TOGGLEEXPAND, "IDS_CMD_TOGGLEEXPAND", 5},   {CMD_COLLAPSETREEITEM, "IDS_CMD_COLLAPSETREEITEM", 5},
    {CMD_EXPANDTREEITEM, "IDS_CMD_EXPANDTREEITEM", 5}, {CMD_SELNEXTITEM, "IDS_CMD_SELNEXTITEM", 5},
    {CMD_SELPREVITEM, "IDS_CMD_SELPREVITEM", 5},     {CMD_SELLASTITEM, "IDS_CMD_SELLASTITEM", 5},
    {CMD_SETCURRITEM, "IDS_CMD_SETCURRITEM", 5},     {CMD_SETNEXTITEM, "IDS_CMD_SETNEXTITEM", 5},
    {CMD_SETPREVITEM, "IDS_CMD_SETPREVITEM", 5},     {CMD_SETLASTITEM, "IDS_CMD_SETLASTITEM", 5},
};

// Row order fixes the ordinals, so a row inserted in the middle shifts each entry after it. The
// mouse-only row stands last: the layout has 55 entries without MouseControl and 56 with it, and
// the first 55 keep their ordinals either way.
CommandRows MainFrameCommands() {
  CommandRows rows = {
      {CMD_INFOONOFF, "IDS_CMD_INFOONOFF", 3},
      {CMD_FULLONOFF, "IDS_CMD_FULLONOFF", 3},
      {CMD_DOCKONOFF, "IDS_CMD_DOCKONOFF", 3},
      {CMD_RADIOONOFF, "IDS_CMD_RADIOONOFF", 3},
      {CMD_TVONOFF, "IDS_CMD_TVONOFF", 3},
      {CMD_TOGGLERADIOTV, "IDS_CMD_TOGGLERADIOTV", 3},
      {CMD_HEARTONOFF, "IDS_CMD_HEARTONOFF", 3},
      {CMD_KEYONOFF, "IDS_CMD_KEYONOFF", 3},
      {CMD_ANALOGONOFF, "IDS_CMD_ANALOGONOFF", 3},
      {CMD_STOPPIP, "IDS_CMD_STOPPIP", 3},
      {CMD_HIDEPIP, "IDS_CMD_HIDEPIP", 3},
      {CMD_PIPA, "IDS_CMD_PIPA", 3},
      {CMD_PIPB, "IDS_CMD_PIPB", 3},
      {CMD_PIPC, "IDS_CMD_PIPC", 3},
      {CMD_PIPD, "IDS_CMD_PIPD", 3},
      {CMD_TELETEXT_ON, "IDS_CMD_TELETEXT_ON", 3},
      {CMD_EPG_GUID_ON, "IDS_CMD_EPG_GUID_ON", 3},
      {CMD_EPG_PAPER_ON, "IDS_CMD_EPG_PAPER_ON", 3},
      {CMD_ZOOM_PAN_SCAN, "IDS_CMD_ZOOM_PAN_SCAN", 3},
      {CMD_PLAYPAUSE, "IDS_CMD_PLAYPAUSE", 2},
      {CMD_PLAYPLAY, "IDS_CMD_PLAYPLAY", 2},
      {CMD_PAUSEONOFF, "IDS_CMD_PAUSEONOFF", 2},
      {CMD_RECORDSTART, "IDS_CMD_RECORDSTART", 2},
      {CMD_RECORDSTOP, "IDS_CMD_RECORDSTOP", 2},
      {CMD_RECORDONOFF, "IDS_CMD_RECORDONOFF", 2},
      {CMD_TIMESHIFT, "IDS_CMD_TIMESHIFT", 2},
      {CMD_TOGGLEMUTE, "IDS_CMD_TOGGLEMUTE", 4},
      {CMD_VOLUMEUP, "IDS_CMD_VOLUMEUP", 4},
      {CMD_VOLUMEDOWN, "IDS_CMD_VOLUMEDOWN", 4},
      {CMD_DOLBYONOFF, "IDS_CMD_DOLBYONOFF", 4},
      {CMD_POWEROFF, "IDS_CMD_POWEROFF", 4},
      {CMD_STANDBY, "IDS_CMD_STANDBY", 4},
      {CMD_SHUTDOWN, "IDS_CMD_SHUTDOWN", 4},
      {CMD_HIBERNATE, "IDS_CMD_HIBERNATE", 4},
  };
  rows.insert(rows.end(), std::begin(kTreeRows), std::end(kTreeRows));
  rows.push_back({CMD_POWER, "IDS_CMD_POWER", 9});
  AppendDigits(rows, CMD_0, 8);
  rows.push_back({CMD_MOUSECONTROLON, "IDS_CMD_MOUSECONTROLON", 6, false, true});
  return rows;
}

// Volume up and down carry the repeat flag here but not in the main-frame list. LookupKey does not
// consult these flags, only those of the key layout's entries.
CommandRows PlayingCommands() {
  CommandRows rows = {
      {CMD_INFOONOFF, "IDS_CMD_INFOONOFF", 3},
      {CMD_FULLONOFF, "IDS_CMD_FULLONOFF", 3},
      {CMD_DOCKONOFF, "IDS_CMD_DOCKONOFF", 3},
      {CMD_HEARTONOFF, "IDS_CMD_HEARTONOFF", 3},
      {CMD_TREEONOFF, "IDS_CMD_TREEONOFF", 3},
      {CMD_STOPPIP, "IDS_CMD_STOPPIP", 3},
      {CMD_HIDEPIP, "IDS_CMD_HIDEPIP", 3},
      {CMD_PIPA, "IDS_CMD_PIPA", 3},
      {CMD_PIPB, "IDS_CMD_PIPB", 3},
      {CMD_PIPC, "IDS_CMD_PIPC", 3},
      {CMD_PIPD, "IDS_CMD_PIPD", 3},
      {CMD_ZOOM_PAN_SCAN, "IDS_CMD_ZOOM_PAN_SCAN", 3},
      {CMD_PLAYPAUSE, "IDS_CMD_PLAYPAUSE", 2},
      {CMD_PLAYPLAY, "IDS_CMD_PLAYPLAY", 2},
      {CMD_PLAYSTOP, "IDS_CMD_PLAYSTOP", 2},
      {CMD_PAUSEONOFF, "IDS_CMD_PAUSEONOFF", 2},
      {CMD_SEEKFW, "IDS_CMD_SEEKFW", 2},
      {CMD_SEEKRW, "IDS_CMD_SEEKRW", 2},
      {CMD_TIMESHIFT, "IDS_CMD_TIMESHIFT", 2},
      {CMD_TOGGLEMUTE, "IDS_CMD_TOGGLEMUTE", 4},
      {CMD_VOLUMEUP, "IDS_CMD_VOLUMEUP", 4, true},
      {CMD_VOLUMEDOWN, "IDS_CMD_VOLUMEDOWN", 4, true},
      {CMD_POWEROFF, "IDS_CMD_POWEROFF", 4},
      {CMD_DOLBYONOFF, "IDS_CMD_DOLBYONOFF", 4},
  };
  rows.insert(rows.end(), std::begin(kTreeRows), std::end(kTreeRows));
  rows.push_back({CMD_MOUSECONTROLON, "IDS_CMD_MOUSECONTROLON", 6, false, true});
  return rows;
}

const CommandRow kDialogRows[] = {
    {CMD_OK, "IDS_CMD_OK", 7}, {CMD_CLOSE, "IDS_CMD_CLOSE", 7}, {CMD_CANCEL, "IDS_CMD_CANCEL", 7}};

// With digits CMD_OK gets ordinal 11, without them ordinal 1.
CommandRows DialogCommands(bool digits) {
  CommandRows rows;
  if (digits) AppendDigits(rows, CMD_0, 8);
  rows.insert(rows.end(), std::begin(kDialogRows), std::end(kDialogRows));
  return rows;
}

// The mute, cancel, OK and full commands have codes of their own but borrow the language keys of
// the ordinary commands, so a changed text shows in both places.
CommandRows MhpCommands() {
  CommandRows rows;
  AppendDigits(rows, CMD_MHP_0, 9);
  const CommandRow more[] = {
      {CMD_RED, "IDS_CMD_RED", 9},
      {CMD_YELLOW, "IDS_CMD_YELLOW", 9},
      {CMD_BLUE, "IDS_CMD_BLUE", 9},
      {CMD_GREEN, "IDS_CMD_GREEN", 9},
      {CMD_MHP_MUTE, "IDS_CMD_TOGGLEMUTE", 9},
      {CMD_MHP_CANCEL, "IDS_CMD_CANCEL", 9},
      {CMD_UP, "IDS_CMD_UP", 9},
      {CMD_DOWN, "IDS_CMD_DOWN", 9},
      {CMD_LEFT, "IDS_CMD_LEFT", 9},
      {CMD_RIGHT, "IDS_CMD_RIGHT", 9},
      {CMD_MHP_OK, "IDS_CMD_OK", 9},
      {CMD_MHP_FULL, "IDS_CMD_FULLONOFF", 9},
  };
  rows.insert(rows.end(), std::begin(more), std::end(more));
  return rows;
}

CommandRows MouseCommands() {
  return {
      {CMD_MOUSEUP, "IDS_CMD_MOUSEUP", 6},         {CMD_MOUSEDOWN, "IDS_CMD_MOUSEDOWN", 6},
      {CMD_MOUSELEFT, "IDS_CMD_MOUSELEFT", 6},     {CMD_MOUSERIGHT, "IDS_CMD_MOUSERIGHT", 6},
      {CMD_MOUSELBCLICK, "IDS_CMD_MOUSELBCLICK", 6}, {CMD_MOUSECONTROLOFF, "IDS_CMD_MOUSECONTROLOFF", 6},
  };
}

// Entries are keyed by their ordinal 1..N; none is enabled.
std::unique_ptr<CCmdLayout> BuildCommandLayout(const char* name, int id, const CommandRows& rows,
                                               bool mouseControl) {
  auto layout = std::make_unique<CCmdLayout>(name, id);
  DWORD ordinal = 0;
  for (const CommandRow& row : rows) {
    // Skipped before the ordinal is raised, so the numbering has no gaps.
    if (row.mouseOnly && !mouseControl) continue;
    ++ordinal;
    layout->SetAt(std::make_unique<CRCCommando>(ordinal, ordinal, std::string(), row.command,
                                                row.langKey, row.repeat ? TRUE : FALSE, FALSE,
                                                row.group));
  }
  return layout;
}

bool MouseControlOn() { return glbSettings && glbSettings->MouseControl != 0; }

}  // namespace

// Key layouts go first, as their entries are linked to command layouts. The members' own
// destructors would run in the reverse order.
CTransTable::~CTransTable() {
  DeleteLayouts(m_mapKeyLayouts);
  DeleteLayouts(m_mapCmdLayouts);
}

// Destroys the old command layouts, so pointers FindLayout gave out for them earlier are invalid
// afterwards. The setting is read once, which makes the layouts of one build agree on it.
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

// An element holding a null pointer counts as missing too. The result is borrowed: the map stays
// the owner, and clearing it ends the pointer's life.
CCmdLayout* CTransTable::FindLayout(const LayoutMap& map, int layoutId) const {
  auto it = map.find(layoutId);
  if (it != map.end() && it->second) return it->second.get();
  TraceErr("CTransTable::FindLayout() LayoutID: %d not found", layoutId);
  return nullptr;
}

void CTransTable::ClearKeyLayouts() { DeleteLayouts(m_mapKeyLayouts); }

void CTransTable::DeleteLayouts(LayoutMap& map) { map.clear(); }

// With no command layout of that id, for example layout 7 while MouseControl is off, FindLayout
// traces and null is passed on as the last argument.
void CTransTable::AddNewRCCommando(CCmdLayout& layout, DWORD keyCode, const std::string& keyName,
                                   WORD command, const std::string& langKey, BOOL repeat,
                                   BOOL enabled, int group) {
  layout.AddNewRCCommando(keyCode, keyName, command, langKey, repeat, enabled, group,
                          FindLayout(m_mapCmdLayouts, layout.m_nLayoutID));
}

// Returns at the first step that settles the result. For an enabled entry without the repeat flag,
// repeatCount 0 gives COMMAND, while 3 gives REPEAT_DROPPED with entry set and command still 0.
KeyLookup CTransTable::LookupKey(int layoutId, DWORD keyCode, int repeatCount) const {
  KeyLookup lookup;
  lookup.layout = FindLayout(m_mapKeyLayouts, layoutId);
  if (!lookup.layout) return lookup;
  lookup.result = KeyLookup::NO_ENTRY;
  auto it = lookup.layout->m_mapCommandos.find(keyCode);
  // A disabled entry is treated like an unassigned key: entry stays null, so callers must not read
  // it on NO_ENTRY.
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
