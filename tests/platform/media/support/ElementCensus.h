// Counts the GStreamer elements (bins too) made while a census runs and not yet freed, through
// GStreamer's own tracing hooks: what the code under test made and never gave back stays on the
// list, whoever holds it.
//
// One census at a time per process; the hooks stay registered for the process's life (GStreamer
// offers no way to remove them) and count nothing between censuses. Any thread.
#pragma once

#include <string>
#include <vector>

namespace media_test {

class ElementCensus {
 public:
  // Starts counting (GStreamer is initialised on the way).
  ElementCensus();
  ~ElementCensus();
  ElementCensus(const ElementCensus&) = delete;
  ElementCensus& operator=(const ElementCensus&) = delete;

  // How many elements were made since the start.
  int Made() const;
  // The elements made since the start that still live, as "<factory or type>:<name>", sorted.
  std::vector<std::string> Alive() const;
};

}  // namespace media_test
