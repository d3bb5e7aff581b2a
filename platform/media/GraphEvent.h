// What components report to the graph's owner: end of stream, write and source errors.
#pragma once

#include "platform/media/Result.h"

namespace platform::media {

class Component;

enum class GraphEventCode {
  EndOfStream,  // a sink received the end of its stream, or a source reached the end of its data
  WriteError,   // a file writer could not write (detail: DiskFull or IoError); data is lost
  SourceError,  // a source could not read or receive any more
};

struct GraphEvent {
  GraphEventCode code;
  Component* component;  // the reporting component; valid while it is in the graph
  Result detail = Result::Ok;
};

}  // namespace platform::media
