/*
 * Turns a request into an unbuilt graph object, picked by the request's type number. A request
 * without services and an unknown type are both traced and give null, so the caller has to test
 * the result. The request's device is not read here; the graph receives it later through
 * BuildGraph.
 */
#include "app/GraphKinds.h"

#include "foundation/Trace.h"
#include "graph/AnalogGraph.h"
#include "graph/DigitalGraph.h"
#include "graph/NetworkGraph.h"
#include "graph/PlayGraph.h"

std::unique_ptr<CFilterGraph> CreateGraphOfKind(const GraphRequest& request) {
  if (!request.services) {
    TraceErr("CreateGraphOfKind: no services for graph type %d", request.type);
    return nullptr;
  }
  CProgramServices& services = *request.services;
  switch (request.type) {
    case GRAPH_DIGITAL:
      return std::make_unique<CDigitalGraph>(services);
    case GRAPH_PLAY:
      // The play argument is the slot of the recording graph a time-shift player follows.
      return std::make_unique<CPlayGraph>(services, request.playArgument);
    case GRAPH_ANALOG:
      return std::make_unique<CAnalogGraph>(services);
    case GRAPH_NETWORK:
      return std::make_unique<CNetworkGraph>(services);
    default:
      TraceErr("CreateGraphOfKind: invalid graph type %d", request.type);
      return nullptr;
  }
}
