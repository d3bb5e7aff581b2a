// The network information table of other networks (table_id 0x41): the same fields, decoding
// and text form as the NIT of the actual network; the SI controller keeps it in a list of its
// own.
#pragma once

#include "si/NetworkInformationTable.h"

class CNetworkInformationTableOther : public CNetworkInformationTable {};
