// Creates the table object for a kind of table. The DVB SI tables and the IP/MAC notification
// table get their classes here as they are built; until then those kinds are filed as plain
// CTableBase objects, which keep the base fields (ids, version, payloads) and parse nothing.
#pragma once

#include <memory>

#include "si/SiTableKind.h"
#include "si/TableBase.h"

std::unique_ptr<CTableBase> CreateSiTable(SiTableKind kind);
