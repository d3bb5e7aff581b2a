// The project's SI path as a receiving graph runs it: transport packets -> "Demux" (PSI pin)
// -> "Zorb SI" section source -> section collector -> SI controller -> table classes, with the
// PAT, CAT, PMT, NIT, SDT, EIT, TDT and TOT scans on. The stream is pushed as fast as it goes:
// paced, the way a file source pushes it (the section source's input waits for room), or
// unpaced, the way a live source does (a full queue drops).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace si_bench {

class ProjectPath {
 public:
  ProjectPath();
  ~ProjectPath();

  struct Result {
    bool ok = false;       // every section reached the collector
    uint64_t tables = 0;   // tables the controller built and announced to its clients
    uint64_t dropped = 0;  // sections the section source dropped
  };
  // Runs the graph over the stream, waits until the collector has had every section the
  // source received, and stops (deleting the tables).
  Result Run(const uint8_t* data, size_t size, bool paced);

 private:
  struct Graph;
  std::unique_ptr<Graph> m_graph;
};

}  // namespace si_bench
