// How a tuning block and the LNB record of its satellite become a tuning of the device layer:
// the block's codes (modulation 20 DVB-S, 23 DVB-S2, 27 DVB-S2 8PSK, 1/2/3/7/11 QAM 16..256, 0
// automatic; inversion 2 off, 3 on, others automatic; bandwidth index 1..3 6, 7, 8 MHz, others
// automatic) and its delivery details (DVBParam.h) turned into what a Linux tuner takes.
#pragma once

#include "platform/core/Types.h"
#include "platform/devices/Devices.h"
#include "si/DVBParam.h"

class CLnb;

// networkType 1 DVB-S, 2 DVB-C, 3 DVB-T. For DVB-S, `lnb` is the record of the block's orbital
// position (null: a record with the defaults); with useInputRange (the receiver's DiseqcMode
// 0) the tuner selects the record's switch input from its PositionOption, otherwise the
// caller has sent the DiSEqC request itself (CLnb::SendDiseqc) and the tuning sends none.
platform::TuneRequest TuneRequestOfBlock(int networkType, const DVBParam& block, const CLnb* lnb,
                                         BOOL useInputRange);
