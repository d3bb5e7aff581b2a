// The section filter component as the digital graph hands it to the section collector. The
// collector does not own it: the graph keeps it alive until it has taken it back
// (CSectionCollector::SetSectionFilter with nullptr).
#pragma once

#include "si/IZorbSiFi.h"

class ISectionFilterObject {
 public:
  virtual ~ISectionFilterObject() = default;
  // The component's section filter interface, or nullptr when it has none. The interface lives
  // as long as the component.
  virtual IZorbSiFi* QueryZorbSiFi() = 0;
};
