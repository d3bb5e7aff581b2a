// Root of the driver device classes. The system's per-thread component setup has no
// counterpart on Linux, so the class holds nothing; it keeps the class tree as the callers
// know it.
#pragma once

class CDriverAccess {
 public:
  CDriverAccess() = default;
  virtual ~CDriverAccess() = default;
  CDriverAccess(const CDriverAccess&) = delete;
  CDriverAccess& operator=(const CDriverAccess&) = delete;
};
