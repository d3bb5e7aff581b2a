// The key translation tables as the settings load and save carry them: the remote-control
// table and the keyboard table, each with its command layouts (templates, never stored) and
// its key layouts (the user's assignments, stored per receiver). The remote-control subsystem
// implements them, stores the key layouts in the registry key it is given, and hands them to
// the settings object at construction (CBDASettings::Services).
//
// Threads: GUI thread, during the settings load and save and in the key pages.
#pragma once

#include <string>

#include "platform/core/Types.h"
#include "seams/CmdLayout.h"

class ITransTable {
 public:
  // Builds the command layouts (the load passes 1).
  virtual void CreateCommandLayouts(int flag) = 0;
  // Replaces the key layouts with those stored under the current user's key; TRUE when at
  // least one layout was stored there.
  virtual BOOL Load(const std::string& key) = 0;
  // Stores the key layouts under the current user's key.
  virtual void Save(const std::string& key) = 0;
  // Deletes every key layout.
  virtual void ClearKeyLayouts() = 0;
  // The key layouts (the user's assignments) and the command layouts (one template entry per
  // command and context), by layout id; the key pages edit copies and put them back through
  // GetKeyLayouts. Null for a table that has none.
  virtual LayoutMap* GetKeyLayouts() { return nullptr; }
  virtual const LayoutMap* GetCommandLayouts() const { return nullptr; }

 protected:
  ~ITransTable() = default;
};

class IRemoteTransTable : public ITransTable {
 public:
  // Builds the built-in key map of remote-control type 1..8.
  virtual void InitKeyMapRC(int rcType) = 0;

 protected:
  ~IRemoteTransTable() = default;
};

class IKeyboardTransTable : public ITransTable {
 public:
  // Builds the built-in keyboard map.
  virtual void InitKeyMap() = 0;

 protected:
  ~IKeyboardTransTable() = default;
};
