#include "app/GraphKinds.h"

#include "foundation/Trace.h"
#include "graph/AnalogGraph.h"
#include "graph/DigitalGraph.h"
#include "graph/NetworkGraph.h"
#include "graph/PlayGraph.h"

std::unique_ptr<CFilterGraph> CreateGraphOfKind(const GraphRequest& request) {
  switch (request.type) {
    case GRAPH_DIGITAL:
      return std::make_unique<CDigitalGraph>();
    case GRAPH_PLAY:
      // The play argument is the slot of the recording graph a time-shift player follows.
      return std::make_unique<CPlayGraph>(request.playArgument);
    case GRAPH_ANALOG:
      return std::make_unique<CAnalogGraph>();
    case GRAPH_NETWORK:
      return std::make_unique<CNetworkGraph>();
    default:
      TraceErr("CreateGraphOfKind: invalid graph type %d", request.type);
      return nullptr;
  }
}
