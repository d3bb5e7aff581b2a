// The dispatcher's table: every command code of the main window with its handler or its toggle.
// Each of the window's owned objects adds the commands it handles (RegisterCommands), the window
// its own; the dispatcher (CCommandDispatcher) looks a code up and runs it.
//
// Filled on the GUI thread while the window is made, read there afterwards.
#pragma once

#include <functional>
#include <unordered_map>

#include "platform/core/Types.h"
#include "settings/RelaxedValue.h"

class CBDASettings;
class CFilterGraph;

class CCommandTable {
 public:
  // Runs the command; the current graph (null without one) is at hand.
  using Handler = std::function<void(UINT command, CFilterGraph* graph)>;
  // An on/off toggle: the command that runs in its place.
  using Toggle = std::function<UINT(CFilterGraph* graph)>;
  struct Entry {
    Handler run;
    Toggle toggle;
  };

  // A code added twice keeps its first entry (traced).
  void Add(UINT first, UINT last, Handler run);
  void Add(UINT code, Handler run) { Add(code, code, std::move(run)); }
  // The same handler without the command and the graph.
  void Add(UINT code, std::function<void()> run);
  void AddToggle(UINT code, Toggle toggle);
  // A toggle of a setting: the off command while the setting is on, else the on command. On is
  // any value but 0, or with onlyOne the value 1 alone.
  void AddSettingToggle(UINT code, RelaxedValue<int> CBDASettings::*setting, UINT off, UINT on,
                        bool onlyOne = false);
  // Codes that are accepted and do nothing.
  void AddNoAction(UINT first, UINT last);

  // The entry of the code; null for a code nobody handles.
  const Entry* Find(UINT command) const;

 private:
  void Insert(UINT code, Entry entry);

  std::unordered_map<UINT, Entry> m_entries;
};
