#include "graph/ChannelTreeRefresh.h"

#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"

void RefreshChannelTree(const CParamDevice* device, BOOL deviceFilter) {
  if (!glbSettings) return;
  IBDATreeView* tree = glbSettings->GetTreeView();
  if (!tree) return;
  tree->RefreshVisibleTree(deviceFilter && device && device->HasAnalogPart() ? TRUE : FALSE);
}
