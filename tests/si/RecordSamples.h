// Service records shared by the si tests.
#pragma once

#include <cstdint>
#include <vector>

#include "si/BdaProgItem.h"

namespace si_test {

using Bytes = std::vector<uint8_t>;

// A DVB-S record with every stored field set to its own value.
void FillEveryField(CBdaProgItem& record);

// The record's archive form.
Bytes Stored(CBdaProgItem& record);

// Compares every field, the device kind included.
void ExpectSameRecord(const CBdaProgItem& actual, const CBdaProgItem& expected);

}  // namespace si_test
