// What every graph kind does when the application refreshes the channel tree: the visible tree
// rebuilt from the hidden one with the display settings.
#pragma once

#include "platform/core/Types.h"

class CParamDevice;
class CProgramServices;

// Analog TV is shown (as the settings say) only when deviceFilter is set and the graph's
// receiver has an analog part.
void RefreshChannelTree(CProgramServices* services, const CParamDevice* device, BOOL deviceFilter);
