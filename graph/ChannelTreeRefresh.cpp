/*
 * Passes a refresh request on to the application's channel tree, and does nothing when the
 * services or the tree are absent.
 */
#include "graph/ChannelTreeRefresh.h"

#include "seams/MainFrameApi.h"
#include "settings/ParamDevice.h"
#include "settings/ProgramServices.h"

void RefreshChannelTree(CProgramServices* services, const CParamDevice* device, BOOL deviceFilter) {
  if (!services) return;
  IBDATreeView* tree = services->GetTreeView();
  if (!tree) return;
  tree->RefreshVisibleTree(deviceFilter && device && device->HasAnalogPart() ? TRUE : FALSE);
}
