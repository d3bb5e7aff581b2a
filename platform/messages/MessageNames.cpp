/*
 * Keeps a process-wide table of message names and hands out consecutive ids. A name is found by
 * its lower-cased key, while the spelling of its first registration is stored at the index given
 * by its id. One mutex guards both containers, and entries are never removed, so an id stays valid
 * until the process ends.
 */
#include "platform/messages/MessageNames.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform {
namespace {

struct NameTable {
  std::mutex lock;
  std::vector<std::string> names;                   // index = id - kFirstMessageId
  std::unordered_map<std::string, uint32_t> byKey;  // folded name -> id
};

NameTable& Table() {
  static NameTable table;
  return table;
}

std::string Fold(std::string_view name) {
  std::string key(name);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

}  // namespace

bool IsValidMessageName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxMessageName &&
         name.find('\0') == std::string_view::npos;
}

uint32_t RegisterMessageName(std::string_view name) {
  if (!IsValidMessageName(name)) return 0;
  NameTable& t = Table();
  std::string key = Fold(name);
  std::lock_guard<std::mutex> guard(t.lock);
  if (auto it = t.byKey.find(key); it != t.byKey.end()) return it->second;
  // The range holds 0x4000 ids. With 0x3FFF names stored, the next gets 0xFFFF, the last one; with
  // 0x4000 the table is full. Names already registered are still found above.
  if (t.names.size() > kLastMessageId - kFirstMessageId) return 0;
  uint32_t id = kFirstMessageId + static_cast<uint32_t>(t.names.size());
  t.names.emplace_back(name);
  t.byKey.emplace(std::move(key), id);
  return id;
}

uint32_t LookupMessageName(std::string_view name) {
  if (!IsValidMessageName(name)) return 0;
  NameTable& t = Table();
  std::string key = Fold(name);
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.byKey.find(key);
  return it == t.byKey.end() ? 0 : it->second;
}

std::string MessageNameOf(uint32_t id) {
  NameTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  // The lower bound is tested first because the unsigned subtraction would wrap for smaller ids.
  if (id < kFirstMessageId || id - kFirstMessageId >= t.names.size()) return {};
  return t.names[id - kFirstMessageId];
}

}  // namespace platform
