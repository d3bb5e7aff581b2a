// The decoders' interface ("Video Decoder", "H.264 Decoder", "Audio Decoder"): which GStreamer
// element decodes, and what reached it. The owner passes the element names its settings choose
// as plain data; the first one installed is used.
//
// Threading: SetDecoderElements while the graph is stopped (it applies from the next start);
// the getters from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::media {

struct DecoderStatistics {
  uint64_t samples = 0;  // elementary stream samples handed to the decoder
  uint64_t bytes = 0;
  uint64_t dropped = 0;  // samples dropped (not running, no decoder, or the decoder stalled)
  uint64_t rebases = 0;  // timestamp jumps the decoder followed
  // The running time less the stream time of the latest timed sample (nanoseconds): streams
  // with equal offsets are presented in step.
  int64_t offsetNs = 0;
  // The presentation time (90 kHz) of the first timed sample since the graph last started;
  // INT64_MIN before one.
  int64_t firstPts = INT64_MIN;
  // Pictures or sound the decoder skipped as too late for the sink (its quality-of-service
  // drops).
  uint64_t skipped = 0;
};

class IDecoder {
 public:
  virtual ~IDecoder() = default;
  // Candidates for the decoder's own stream kind, most preferred first; "decodebin" lets
  // GStreamer choose. Empty: the engine's defaults. A stream of another kind (the video
  // decoder given H.264) always takes the defaults of that kind.
  virtual void SetDecoderElements(std::vector<std::string> candidates) = 0;
  // The element decoding now; empty while stopped or when none could be made.
  virtual std::string GetDecoderElement() const = 0;
  virtual DecoderStatistics GetStatistics() const = 0;
  // The stream that reaches the input from now on is another one (a new service on a chain
  // kept as it is): what the decoder still holds of the one before, queued, waiting for its
  // clock or kept as a reference inside the decoder, is discarded, so that it never reaches the
  // renderer late (which would make the decoder skip the new stream's first pictures). Call it
  // while nothing reaches the input. Nothing happens while the graph is stopped.
  virtual void DiscardStream() = 0;
};

}  // namespace platform::media
