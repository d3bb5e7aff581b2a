// The filter graph base class, as far as the service record uses it: retuning and PID changes
// of the current digital or network graph. The concrete graphs (digital, analog, network,
// playback) derive from it and add the rest of the engine's operations.
//
// Every operation here is called on the GUI thread, which owns the graphs; results are 0 on
// success and a non-zero error code otherwise.
#pragma once

#include "platform/core/Types.h"

struct DVBParam;

// Graph type codes, bit values.
enum GraphType : int {
  GRAPH_NONE = 0,
  GRAPH_DIGITAL = 1,
  GRAPH_ANALOG = 2,
  GRAPH_NETWORK = 4,
  GRAPH_PLAY = 8,
};

class CFilterGraph {
 public:
  virtual ~CFilterGraph() = default;

  // The graph's type code (GraphType); 0 while it has none.
  virtual int GetTypeGraph() = 0;

  // Retunes to the service's transport stream. The block is the caller's; the graph keeps a copy
  // if it needs one after returning.
  virtual LONG ChangeParameters(LONG serviceID, const DVBParam* block) = 0;

  // Switches the demultiplexer outputs to the given PIDs; useDolby chooses the AC-3 stream.
  virtual LONG ChangePIDs(LONG serviceID, LONG pmtPID, LONG videoPID, LONG h264PID, LONG audioPID,
                          LONG ac3PID, LONG useDolby) = 0;

  // Stores the PID that the next teletext start uses.
  virtual LONG SetTeletextPID(LONG pid) = 0;
};
