// Registered message names: a process-wide table that gives each message name a number in the
// range the system keeps for registered window messages. The same name (compared without
// regard to ASCII case) always gives the same id, distinct names distinct ids. Ids are valid in
// this process only; between processes messages travel by name (MessageBus).
//
// All functions may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

constexpr uint32_t kFirstMessageId = 0xC000;
constexpr uint32_t kLastMessageId = 0xFFFF;
constexpr size_t kMaxMessageName = 255;

// A name can be registered and sent: 1..kMaxMessageName bytes without a zero byte.
bool IsValidMessageName(std::string_view name);

// The id of the name, registering it on first use. 0 when the name is empty, longer than
// kMaxMessageName bytes or holds a zero byte, or when every id of the range is taken.
uint32_t RegisterMessageName(std::string_view name);

// The id of a name registered before, 0 otherwise. Never registers (so names that arrive from
// other processes cannot fill the table).
uint32_t LookupMessageName(std::string_view name);

// The name as it was first registered; empty for an id that was not handed out.
std::string MessageNameOf(uint32_t id);

}  // namespace platform
