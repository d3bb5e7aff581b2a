/*
 * Writes the given bytes to a file, then builds and connects reader, demultiplexer and section
 * source on it. The result's message tells whether the file or the graph failed. The graph is not
 * started here; that is left to the caller.
 */
#include "tests/platform/media/support/FileSectionGraph.h"

#include <stdio.h>

#include <memory>

namespace media_test {

using namespace platform::media;

::testing::AssertionResult FileSectionGraph::Build(const std::string& path,
                                                   const std::vector<uint8_t>& stream,
                                                   size_t queueBytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return ::testing::AssertionFailure() << "cannot write " << path;
  const bool written = fwrite(stream.data(), 1, stream.size(), f) == stream.size();
  // fclose comes first so that the file is closed after a short write too; buffered bytes may fail
  // only at this flush.
  if (fclose(f) != 0 || !written) return ::testing::AssertionFailure() << "cannot write " << path;

  events.Attach(graph);
  auto r = std::make_unique<TsReader>();
  auto d = std::make_unique<TsDemux>();
  auto s = std::make_unique<SectionSource>(queueBytes);
  // Taken before the moves below empty the unique_ptrs.
  reader = r.get();
  demux = d.get();
  source = s.get();
  Pin* psi = nullptr;
  reader->SetFollow(false);
  // The chain stops at the first failure, so psi is used only after CreateOutputPin has succeeded.
  if (Failed(graph.Add(std::move(r), "")) || Failed(graph.Add(std::move(d), "")) ||
      Failed(graph.Add(std::move(s), "")) || Failed(reader->Load(path)) ||
      Failed(demux->CreateOutputPin("PSI", MediaType::Of(MediaKind::PsiSections), &psi)) ||
      Failed(graph.ConnectDirect(*reader->Output(), *demux->Input())) ||
      Failed(graph.ConnectDirect(*psi, *source->Input())))
    return ::testing::AssertionFailure() << "cannot build the section path on " << path;
  return ::testing::AssertionSuccess();
}

}  // namespace media_test
