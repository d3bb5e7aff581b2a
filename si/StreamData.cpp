#include "si/StreamData.h"

CStreamData::CStreamData() : m_pDescriptors(std::make_unique<CDescriptorBase>()) {}

CStreamData::~CStreamData() {
  std::unique_ptr<CStreamData> next = std::move(m_pNext);
  while (next) next = std::move(next->m_pNext);
}
