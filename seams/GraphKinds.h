// What the channel tree's items call of the analog and network graphs beyond the base's slots.
// The engine's analog and network graph kinds implement these beside CFilterGraph; an item
// finds them on the current graph with dynamic_cast, so a graph kind without them is simply
// not tuned. GUI thread only, as every graph operation.
#pragma once

#include "platform/core/Types.h"

// The analog capture graph's tuner and crossbar.
class IAnalogGraphControl {
 public:
  // The tuner input the graph uses now (0 cable, 1 antenna).
  virtual int GetTunerInput() = 0;
  // Sets the tuner up for the input; reports the tuner's value and its channel range. FALSE
  // when the tuner cannot be set up.
  virtual BOOL InitTuner(int input, LONG& value, int& lowest, int& highest) = 0;
  // Tunes the channel; `signal` tells whether a signal is present. 0 on success.
  virtual LONG PutChannel(int channel, BOOL* signal) = 0;
  // Routes the crossbar to the video input (2 composite, 3 S-Video). TRUE on success.
  virtual BOOL ChangeVideoInput(int kind) = 0;
  // Keeps the fine tuning of the tuned channel for later tunes (after a channel scan). 0 on
  // success; 1 for a tuner without fine tuning.
  virtual LONG StoreAutoTune() = 0;

 protected:
  ~IAnalogGraphControl() = default;
};

// The network stream graph.
class INetworkGraphControl {
 public:
  // Takes the service again from the stream: the PIDs of its own program list.
  virtual void UpdateService() = 0;

 protected:
  ~INetworkGraphControl() = default;
};
