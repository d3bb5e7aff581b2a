// Inside the render engine: how a decoder finds where its pictures or sound go in the graph's
// pipeline, and how a renderer finds the overlay it blends. A renderer hands out the sink pad
// of its bin for an input pin; a component that only passes data on (the overlay mixer, the
// colour space converter) is looked through.
//
// Threading: used while the graph goes from stopped to paused (the renderers downstream have
// made their bins by then: the graph starts components downstream first).
#pragma once

struct _GstPad;

namespace platform::media {

class Pin;
class ISourceOsd;

class IRenderInput {
 public:
  virtual ~IRenderInput() = default;
  // The pad data for `input` (a pin of this component) is linked to, or nullptr.
  virtual _GstPad* RenderInputPad(Pin& input) = 0;
};

// Components that pass what reaches their one input on to their one output unchanged.
class IPassThrough {
 public:
  virtual ~IPassThrough() = default;
  virtual Pin* PassInput() const = 0;
  virtual Pin* PassOutput() const = 0;
};

// Follows an output pin downstream until a component hands out a pad; nullptr when none does.
_GstPad* FindRenderPad(const Pin& output);
// Follows an input pin upstream to the overlay source feeding it; nullptr when there is none.
ISourceOsd* FindOverlaySource(const Pin& input);

}  // namespace platform::media
