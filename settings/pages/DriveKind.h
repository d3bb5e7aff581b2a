// What the recording page asks about the disc that holds a folder: its kind.
// On Linux the kind is that of the mount holding the path (/proc/self/mountinfo, statfs).
#pragma once

#include <string>

#include "platform/core/Types.h"

enum DriveKind : int {
  DRIVE_UNKNOWN = 0,
  DRIVE_FIXED = 1,
  DRIVE_REMOVABLE = 2,
  DRIVE_NETWORK = 4,
};

struct MountEntry {
  std::string mountPoint;
  std::string fsType;
  std::string source;
};

// The mount of the mountinfo text whose mount point is the longest prefix of the absolute
// path; FALSE when none is (or the text is not mountinfo).
BOOL FindMount(const std::string& mountinfo, const std::string& path, MountEntry& mount);
// nfs/cifs/smb/sshfs and other network file systems: 4; a block device the kernel marks
// removable: 2; a local disc file system on a block device: 1; anything else (tmpfs, proc,
// overlay, ...): 0.
int ClassifyMount(const MountEntry& mount, bool removable);

// The kind of the disc that holds the path (DriveKind). Its free space: GetFreeDiskSpaceMB
// (settings/BDASettings.h).
int GetDriveKind(const std::string& path);
