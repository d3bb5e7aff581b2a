// The SI library's two process-wide objects, defined together so their order is fixed: the
// collector is built first and destroyed last, because the controller's destructor still
// resets it; the collector's destructor takes no lock of the controller.
#include "si/SILibController.h"
#include "si/SectionCollector.h"

CSectionCollector glbSectionCollector;
CSILibController glbSILibController;

void ShutdownSILib() {
  glbSectionCollector.SetSectionFilter(nullptr);  // no callback runs after this
  glbSILibController.Cleanup();
}
