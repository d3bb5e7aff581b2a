// A recording played into the section path: "Zorb TS Reader" (to the end of the file, not
// following it) -> "Demux" PSI pin -> "Zorb SI", for the tests of sections read from a file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/FileReader.h"
#include "platform/media/Graph.h"
#include "platform/media/SectionSource.h"
#include "platform/media/TsDemux.h"
#include "tests/platform/media/support/GraphEvents.h"

namespace media_test {

struct FileSectionGraph {
  platform::media::Graph graph;
  GraphEvents events;
  platform::media::TsReader* reader = nullptr;
  platform::media::TsDemux* demux = nullptr;
  platform::media::SectionSource* source = nullptr;

  // Writes the stream to the file and builds the graph on it, with a section source of the
  // given queue size.
  ::testing::AssertionResult Build(
      const std::string& path, const std::vector<uint8_t>& stream,
      size_t queueBytes = platform::media::SectionSource::kQueueLimitBytes);
};

}  // namespace media_test
