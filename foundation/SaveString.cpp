/*
 * Holds one text for exchange between threads; each method takes the same lock and hands out
 * copies or moved text, not references.
 */
#include "foundation/SaveString.h"

void CSaveString::SetString(const char* text) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_text = text ? text : "";
}

std::string CSaveString::GetString() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_text;
}

std::string CSaveString::TakeString() {
  std::lock_guard<std::mutex> guard(m_lock);
  std::string text;
  // Reading and emptying happen under one lock, so two takers cannot get the same text.
  text.swap(m_text);
  return text;
}

BOOL CSaveString::IsEmpty() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_text.empty();
}
