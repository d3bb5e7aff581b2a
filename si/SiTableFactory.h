// Creates the table object for a kind of table.
#pragma once

#include <memory>

#include "si/SiTableKind.h"
#include "si/TableBase.h"

// The object of the kind's class; nullptr for a value that is no kind.
std::unique_ptr<CTableBase> CreateSiTable(SiTableKind kind);
