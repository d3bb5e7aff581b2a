/*
 * Finds out what kind of disc lies under a path. GetDriveKind resolves the path, FindMount picks
 * the mount that covers it from the kernel's mount list, and ClassifyMount weighs file system
 * type, source device and the removable flag read from /sys. Only when the list yields no mount
 * does statfs step in, and that fallback can tell a network share but nothing finer.
 */
#include "settings/pages/DriveKind.h"

#include <sys/statfs.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace {

const std::set<std::string> kNetworkTypes = {"nfs",   "nfs4",       "cifs",  "smb3", "smbfs",
                                             "9p",    "fuse.sshfs", "sshfs", "afs",  "ceph",
                                             "fuse.rclone", "davfs", "fuse.davfs2"};
const std::set<std::string> kDiscTypes = {"ext2", "ext3",  "ext4",    "xfs",   "btrfs",
                                          "f2fs", "jfs",   "reiserfs", "zfs",  "vfat",
                                          "exfat", "ntfs", "ntfs3",   "fuseblk", "hfsplus"};

// Mount points escape blanks and a few other bytes as \ooo.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs three octal digits after the backslash, so "\040" becomes a blank; a
    // backslash without them is copied as it stands.
    if (text[i] == '\\' && i + 3 < text.size()) {
      const std::string digits = text.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool ParseLine(const std::string& line, MountEntry& entry) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(field);
  size_t dash = 0;
  while (dash < fields.size() && fields[dash] != "-") ++dash;
  // A varying number of optional fields precedes the "-", so type and source are counted from the
  // dash, not from the start. In "36 25 8:1 / /home rw - ext4 /dev/sda1 rw" the dash is field 6,
  // which gives /home, ext4 and /dev/sda1.
  if (fields.size() < 5 || dash < 5 || dash + 2 >= fields.size()) return false;
  entry = {Unescape(fields[4]), fields[dash + 1], fields[dash + 2]};
  return true;
}

bool IsUnder(const std::string& path, const std::string& mountPoint) {
  if (mountPoint == "/") return !path.empty() && path[0] == '/';
  // The prefix must end at a slash or at the end of the path; otherwise /mnt/ab would count as
  // lying under /mnt/a.
  return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
         (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

bool IsRemovableDevice(const std::string& source) {
  if (source.rfind("/dev/", 0) != 0) return false;
  std::error_code error;
  const std::filesystem::path device = std::filesystem::canonical(source, error);
  if (error) return false;
  // The resolved sysfs folder of a partition lies inside that of its disc. A partition has no
  // "removable" file of its own, so the loop below goes on to the parent folder.
  const std::filesystem::path block =
      std::filesystem::canonical("/sys/class/block" / device.filename(), error);
  if (error) return false;
  for (const auto& folder : {block, block.parent_path()}) {
    std::ifstream flag(folder / "removable");
    int value = 0;
    if (flag >> value) return value == 1;
  }
  return false;
}

}  // namespace

BOOL FindMount(const std::string& mountinfo, const std::string& path, MountEntry& mount) {
  std::istringstream lines(mountinfo);
  bool found = false;
  for (std::string line; std::getline(lines, line);) {
    MountEntry entry;
    if (!ParseLine(line, entry) || !IsUnder(path, entry.mountPoint)) continue;
    // Later lines of the same mount point stack on top of earlier ones.
    if (!found || entry.mountPoint.size() >= mount.mountPoint.size()) {
      mount = entry;
      found = true;
    }
  }
  return found ? TRUE : FALSE;
}

int ClassifyMount(const MountEntry& mount, bool removable) {
  // The order matters: a share's source is usually no /dev/ path and would end as unknown below,
  // and a vfat stick has to be caught as removable before its type makes it fixed.
  if (kNetworkTypes.count(mount.fsType)) return DRIVE_NETWORK;
  if (mount.source.rfind("/dev/", 0) != 0) return DRIVE_UNKNOWN;
  if (removable) return DRIVE_REMOVABLE;
  return kDiscTypes.count(mount.fsType) ? DRIVE_FIXED : DRIVE_UNKNOWN;
}

int GetDriveKind(const std::string& path) {
  std::error_code error;
  // Symbolic links are followed first, so the mount found is that of the real folder; the last
  // parts of the path need not exist yet.
  const std::filesystem::path full = std::filesystem::weakly_canonical(path, error);
  if (error || path.empty()) return DRIVE_UNKNOWN;
  std::ifstream file("/proc/self/mountinfo");
  std::stringstream text;
  text << file.rdbuf();
  MountEntry mount;
  if (!FindMount(text.str(), full.string(), mount)) {
    // Without mountinfo the file system's magic still tells a network share.
    struct statfs facts {};
    if (statfs(full.c_str(), &facts) != 0) return DRIVE_UNKNOWN;
    const auto magic = static_cast<unsigned long>(facts.f_type);
    return magic == 0x6969 || magic == 0xFF534D42 || magic == 0xFE534D42 ? DRIVE_NETWORK
                                                                          : DRIVE_UNKNOWN;
  }
  return ClassifyMount(mount, IsRemovableDevice(mount.source));
}
