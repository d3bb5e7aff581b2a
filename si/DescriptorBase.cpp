#include "si/DescriptorBase.h"

#include "foundation/Trace.h"
#include "si/ErrorDescriptor.h"
#include "si/SiChain.h"
#include "si/SiText.h"

CDescriptorBase::~CDescriptorBase() { si::UnlinkChain(*this); }

void CDescriptorBase::addDescriptors(const BYTE* data, WORD length) {
  if (!data) {
    TraceMsg("CDescriptorBase::addDescriptors() cData = NULL");
    return;
  }
  CDescriptorBase* tail = this;
  while (tail->m_pNext) tail = tail->m_pNext.get();

  size_t pos = 0;
  size_t rest = length;
  // One trailing byte cannot hold a descriptor; after the first descriptor one or two trailing
  // bytes (an empty descriptor at the very end included) are dropped.
  while (rest >= 2) {
    BYTE tag = data[pos];
    BYTE d = data[pos + 1];
    if (2u + d > rest) {
      auto error = std::make_unique<CErrorDescriptor>();
      error->setData(tag, d, nullptr);
      tail->m_pNext = std::move(error);
      return;
    }
    std::unique_ptr<CDescriptorBase> next = CreateDescriptor(tag);
    next->setData(tag, d, data + pos + 2);
    tail->m_pNext = std::move(next);
    tail = tail->m_pNext.get();
    pos += 2u + d;
    rest -= 2u + d;
    if (rest < 3) return;
  }
}

void CDescriptorBase::setData(BYTE /*tag*/, BYTE /*length*/, const BYTE* /*body*/) {}

std::string CDescriptorBase::dump() const {
  std::string out;
  for (const CDescriptorBase* d = this; d; d = d->m_pNext.get()) d->appendText(out);
  return out;
}

void CDescriptorBase::appendHeader(std::string& out, const char* name) const {
  si::AppendFormat(out, "\t\t%s:\r\n", name);
  si::AppendField(out, "DescriptorTag:", "%#x", m_cDescriptorTag);
  si::AppendField(out, "DescriptorLength:", "%d", m_cDescriptorLength);
}

bool CDescriptorBase::checkBody(const BYTE* body, const char* className) {
  if (body) return true;
  TraceMsg("%s::setData() cDescData = NULL", className);
  return false;
}
