// The one place where a graph of a kind is made (digital, analog, network, play).
#pragma once

#include <memory>

#include "app/GraphSlots.h"

// The unbuilt graph of the request's kind; null, traced, for a kind that has no graph class.
std::unique_ptr<CFilterGraph> CreateGraphOfKind(const GraphRequest& request);
