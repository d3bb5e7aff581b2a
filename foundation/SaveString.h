// A text guarded by its own lock, for a value one thread sets and another takes (the CAM
// page's queued script call).
#pragma once

#include <mutex>
#include <string>

#include "platform/core/Types.h"

class CSaveString {
 public:
  CSaveString() = default;
  virtual ~CSaveString() = default;
  CSaveString(const CSaveString&) = delete;
  CSaveString& operator=(const CSaveString&) = delete;

  // The text becomes `text` (null: empty).
  void SetString(const char* text);
  std::string GetString() const;
  // The text, leaving it empty, in one step.
  std::string TakeString();
  BOOL IsEmpty() const;

 private:
  mutable std::mutex m_lock;
  std::string m_text;
};
