// How code below the settings object finds the current graphs.
//
// The settings object implements this interface and installs itself once at start-up (and
// removes itself before it goes away); tests install fakes. Without a provider there is no
// graph. The provider and the graphs it hands out are used on the GUI thread only; a returned
// graph stays valid until the GUI thread returns to its message loop.
#pragma once

class IFilterGraph;

class IGraphProvider {
 public:
  // The current graph when its type is digital (1); otherwise null.
  virtual IFilterGraph* GetDigitalGraph() = 0;
  // The current graph when its type is network (4); otherwise null.
  virtual IFilterGraph* GetNetworkGraph() = 0;
  // The current graph when its type is playback (8); otherwise null.
  virtual IFilterGraph* GetPlayGraph() = 0;

 protected:
  ~IGraphProvider() = default;
};

// Installs the provider (null removes it). The caller keeps ownership.
void SetGraphProvider(IGraphProvider* provider);
// The installed provider, or null.
IGraphProvider* GetGraphProvider();
