/*
 * Keeps the mark in a thread-local flag; a scope restores the previous value, so nested scopes
 * must end in reverse order.
 */
#include "platform/media/ConsumerPacing.h"

namespace platform::media {
namespace {
thread_local bool t_consumerPaced = false;
}  // namespace

bool IsConsumerPaced() { return t_consumerPaced; }

ConsumerPacedScope::ConsumerPacedScope(bool paced) : m_previous(t_consumerPaced) {
  t_consumerPaced = paced;
}

ConsumerPacedScope::~ConsumerPacedScope() { t_consumerPaced = m_previous; }

}  // namespace platform::media
