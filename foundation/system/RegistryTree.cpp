// The registry's free functions: one value set with traces, and the copy of keys and trees.
#include "foundation/system/Registry.h"
#include "foundation/Trace.h"

using platform::RegKey;
using platform::RegResult;

namespace {

// Subkey names are read into 200 bytes, terminating zero included.
constexpr size_t kSubKeyNameBuffer = 200;

// The target path of a source path: its leading source key replaced by the target key. Only a
// whole leading part counts, compared without case, so a subkey whose name merely contains the
// source text keeps its name.
std::string Rebase(const std::string& path, const char* sourceKey, const char* targetKey) {
  // All three paths are normalised alike first, so the length of the source can be used as an
  // index into the path. With source "Soft\A" and target "Soft\B", the path "Soft\A\X" has the
  // head "Soft\A" and becomes "Soft\B" plus "\X".
  std::string normal = platform::NormalizeKeyPath(path);
  std::string source = platform::NormalizeKeyPath(sourceKey);
  std::string target = platform::NormalizeKeyPath(targetKey);
  std::string head = normal.substr(0, source.size());
  // The head must end where a key name ends: "Soft\AB" starts with "Soft\A", but the next
  // character is B, so the path comes back unchanged.
  bool boundary = normal.size() == source.size() || source.empty() ||
                  normal[source.size()] == '\\';
  if (!boundary || platform::FoldRegName(head) != platform::FoldRegName(source)) return normal;
  return target + normal.substr(source.size());
}

}  // namespace

// A null key is turned into REG_INVALID without asking the store, so it takes the same traced
// failure path as a key that cannot be created. A null name addresses the default value.
BOOL SetRegistryValue(RegRoot root, const char* key, const char* name, DWORD type,
                      const void* data, DWORD size) {
  RegKey k;
  RegResult r = key ? RegKey::Create(root, key, k) : platform::REG_INVALID;
  if (r != platform::REG_OK) {
    TraceSystemError(r);
    TraceMsg("SetRegistryValue() RegOpenKeyEx() failed! Key: %s", key ? key : "");
    return FALSE;
  }
  if (k.SetValue(name ? name : "", type, data, size) != platform::REG_OK) {
    TraceMsg("SetRegistryValue() RegSetValueEx() failed! Key: %s", key);
    return FALSE;
  }
  return TRUE;
}

BOOL CopyRegistryValue(RegRoot sourceRoot, const char* sourceKey, RegRoot targetRoot,
                       const char* targetKey) {
  RegKey source;
  if (!sourceKey || !targetKey || RegKey::Open(sourceRoot, sourceKey, source) != platform::REG_OK) {
    TraceMsg("CopyRegistryValue() RegOpenKeyEx failed! %s", sourceKey ? sourceKey : "");
    return FALSE;
  }
  platform::RegKeyInfo info;
  // Unlike the other failures here, this one returns without a trace.
  if (source.QueryInfo(info) != platform::REG_OK) return FALSE;
  // Every value is copied, the default value and empty ones too; a key without any value is
  // not created at the target.
  BOOL ok = TRUE;
  for (DWORD i = 0; i < info.values; ++i) {
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
    // An unreadable value costs only itself: the result drops to FALSE and the loop goes on with
    // the next index.
    if (source.EnumValue(i, name, &type, &data) != platform::REG_OK) {
      TraceErr("EnumRegistryKeys() RegEnumValue() failed! Key: %s  Index: %i", sourceKey,
               static_cast<int>(i));
      ok = FALSE;
      continue;
    }
    // The target key is created by this call, once per value, which is why a source without values
    // leaves no target behind. Type and bytes pass through uninterpreted.
    if (!SetRegistryValue(targetRoot, targetKey, name.c_str(), type, data.data(),
                          static_cast<DWORD>(data.size())))
      ok = FALSE;
  }
  return ok;
}

// Walks the tree depth first. A key A with subkeys B (holding C) and D yields A\B, A\B\C, A\D.
// Recursive calls hand over the open subkey, so `root` matters only when the outermost call comes
// without an open key.
int EnumRegistryKeys(RegKey key, const char* path, std::vector<std::string>& list, RegRoot root,
                     BOOL recurse) {
  if (!path) {
    TraceErr("EnumRegistryKeys() lpcstrRegistryKey = NULL");
    return 0;
  }
  if (!key.IsOpen()) {
    if (RegResult r = RegKey::Open(root, path, key); r != platform::REG_OK) {
      TraceErr("EnumRegistryKeys() RegOpenKeyEx failed");
      return r;
    }
  }
  platform::RegKeyInfo info;
  if (RegResult r = key.QueryInfo(info); r != platform::REG_OK) {
    TraceErr("EnumRegistryKeys() RegQueryInfoKey failed");
    return r;
  }
  for (DWORD i = 0; i < info.subKeys; ++i) {
    std::string name;
    RegResult r = key.EnumKey(i, name);
    // The limit counts the terminating zero: a name of 199 characters passes, one of 200 ends the
    // enumeration with REG_MORE_DATA.
    if (r == platform::REG_OK && name.size() >= kSubKeyNameBuffer) r = platform::REG_MORE_DATA;
    if (r != platform::REG_OK) {
      TraceErr("EnumRegistryKeys() RegEnumKeyEx failed");
      return r;
    }
    RegKey sub;
    platform::RegKeyInfo subInfo;
    // Each subkey is opened even without `recurse`, so one that cannot be opened ends a flat
    // listing too.
    if ((r = key.OpenSubKey(name, sub)) != platform::REG_OK) {
      TraceErr("EnumRegistryKeys() RegOpenKeyEx failed");
      return r;
    }
    if ((r = sub.QueryInfo(subInfo)) != platform::REG_OK) {
      TraceErr("EnumRegistryKeys() RegQueryInfoKey failed");
      return r;
    }
    std::string subPath = std::string(path) + "\\" + name;
    // Added before the descent, which puts a parent ahead of its children in the list.
    list.push_back(subPath);
    if (recurse && subInfo.subKeys > 0) {
      int result = EnumRegistryKeys(std::move(sub), subPath.c_str(), list, root, TRUE);
      // A failure further down ends the whole walk, its code passed up unchanged through each
      // level.
      if (result != 1) return result;
    }
  }
  return 1;
}

// The list of paths is complete before the first value is written, so a target inside the source
// tree cannot feed new keys into the running enumeration.
BOOL CopyRegistryKey(RegRoot sourceRoot, const char* sourceKey, RegRoot targetRoot,
                     const char* targetKey, BOOL withSubkeys) {
  if (!sourceKey || !targetKey) return FALSE;
  BOOL ok = TRUE;
  std::vector<std::string> paths{sourceKey};
  // The unopened RegKey makes EnumRegistryKeys open the source itself. A failure only lowers the
  // result; the paths gathered up to then are still copied below.
  if (withSubkeys && EnumRegistryKeys(RegKey(), sourceKey, paths, sourceRoot, TRUE) != 1)
    ok = FALSE;
  for (const std::string& path : paths) {
    std::string target = Rebase(path, sourceKey, targetKey);
    if (!CopyRegistryValue(sourceRoot, path.c_str(), targetRoot, target.c_str())) ok = FALSE;
  }
  return ok;
}
