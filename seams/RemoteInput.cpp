/*
 * Puts the prefix that CBDASettings::RegisterMessages also uses before the receiver key.
 */
#include "seams/RemoteInput.h"

std::string RemoteMessageName(std::string_view receiverKeyName) {
  return "BDA_REMOTE_MSG_" + std::string(receiverKeyName);
}
