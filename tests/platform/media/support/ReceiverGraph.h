// The default virtual receivers on the demo set, and receiving graphs on them: network provider
// -> tuner -> capture of one receiver, built from the device monikers as the engine builds it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/media/Graph.h"
#include "platform/media/NetworkProvider.h"
#include "platform/media/ReceiverCapture.h"
#include "platform/media/ReceiverTuner.h"
#include "platform/media/TuningSpace.h"
#include "tests/platform/media/support/GraphEvents.h"

namespace media_test {

// demo.ini of the demo set.
std::string DemoIni();
// The transport stream file of a demo multiplex ("dvbs-11836h").
std::string DemoStream(const std::string& multiplex);
// Writes the default receivers.ini ("sat", "cable", "terrestrial" on the demo streams) into
// the test's platform root and reloads the device layer.
void UseDemoReceivers();
// The virtual receiver that carries a demo multiplex ("dvbs-11836h" -> "sat", ...).
std::string ReceiverOf(const std::string& multiplex);
// The system tuning space of a multiplex's delivery system, with a request to its locator.
platform::media::DvbTuneRequest DemoTuneRequest(const std::string& multiplex);

// Binds the component of a category for a virtual receiver (its tuner: the first tuner name).
std::unique_ptr<platform::media::Component> BindReceiverComponent(
    const platform::media::Guid& category, const std::string& receiver);

struct ReceiverGraph {
  platform::media::Graph graph;
  GraphEvents events;
  platform::media::NetworkProvider* provider = nullptr;
  platform::media::ReceiverTuner* tuner = nullptr;
  platform::media::ReceiverCapture* capture = nullptr;

  ReceiverGraph() { events.Attach(graph); }
  // The system provider of the network, the receiver's tuner and capture, connected.
  ::testing::AssertionResult Build(const std::string& receiver,
                                   platform::media::TuningNetwork network);
  // Builds for the multiplex's receiver and network, and tunes to the multiplex.
  ::testing::AssertionResult BuildAndTune(const std::string& multiplex);
};

}  // namespace media_test
