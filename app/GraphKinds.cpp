#include "app/GraphKinds.h"

#include "foundation/Trace.h"

std::unique_ptr<CFilterGraph> CreateGraphOfKind(const GraphRequest& request) {
  // The graph kinds are wired here as they are built: CDigitalGraph (1), CAnalogGraph (2),
  // the network graph (4) and CPlayGraph (8, with request.playFile and request.playArgument).
  switch (request.type) {
    case GRAPH_DIGITAL:
    case GRAPH_ANALOG:
    case GRAPH_NETWORK:
    case GRAPH_PLAY:
      TraceErr("CreateGraphOfKind: no graph of type %d in this build", request.type);
      return nullptr;
    default:
      TraceErr("CreateGraphOfKind: invalid graph type %d", request.type);
      return nullptr;
  }
}
