// The job launcher's side of the command mailbox (see CmdLineProcess.h for the reader): turn a
// job into a mailbox command and drop it into the first free value of the mailbox.
//
// Writers only ever create values that do not exist, in one atomic step each, and only under
// the mailbox's "Lock": two writers never take the same value, and a value that exists in any
// form (even one no reader can read) is never overwritten. Any thread and any process.
#pragma once

#include <string>

#include "foundation/CmdLineParams.h"
#include "platform/core/Types.h"

enum class MailboxWrite {
  Written,     // stored in a free value
  Full,        // all values exist: nothing stored (traced as an error)
  Refused,     // empty, over 519 characters, a zero byte inside, or no key: nothing stored
  LockBusy,    // another live program held the lock for its whole wait: nothing stored
  StoreError,  // the registry failed: nothing stored
};

// The mailbox command of the job: " " and the device code (trimmed), ";P: " and the product key,
// ";D: " and the duration, ";Key: " and the service key, ";File: " and the file in double
// quotes, then " ;FM: %i;TO: %i;SO: %i;EO: %i", and ";JT: " with the job's time when it is
// known (readers that know no job time ignore it). Values are written as they stand: those a
// parse gave back parse the same again. FALSE only without parameters.
BOOL BuildMailboxCmdLine(const CCmdLineParams* params, std::string& out);

// Writes the command into the first of the values "1" .. "20" of the mailbox key (current
// user) that does not exist, under the mailbox lock; `slot` gets its number (0 when none).
// The lock is released only when it was taken.
MailboxWrite WriteMailboxCommand(const char* keyPath, const std::string& command,
                                 int* slot = nullptr);

// The hand-over of a parsed job: its mailbox command into the mailbox of its product.
// Refused for a product without a mailbox.
MailboxWrite PostMailboxJob(const CCmdLineParams& params, int* slot = nullptr);
