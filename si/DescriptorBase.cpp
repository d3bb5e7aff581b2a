/*
 * Builds and prints the linked descriptor lists. The head is itself a descriptor object, but one
 * without content: its setData and appendText do nothing. For each descriptor in a loop,
 * addDescriptors has the factory create an object, lets that object decode its body, and links it
 * at the tail. dump then walks the list and lets each object add its own lines.
 */
#include "si/DescriptorBase.h"

#include "foundation/Trace.h"
#include "platform/ts/Psi.h"
#include "si/ErrorDescriptor.h"
#include "si/SiChain.h"
#include "si/SiText.h"

// Left to the unique_ptr members alone, destroying a list would recurse one level per descriptor.
CDescriptorBase::~CDescriptorBase() { si::UnlinkChain(*this); }

void CDescriptorBase::addDescriptors(const BYTE* data, WORD length) {
  if (!data) {
    TraceMsg("CDescriptorBase::addDescriptors() cData = NULL");
    return;
  }
  CDescriptorBase* tail = this;
  while (tail->m_pNext) tail = tail->m_pNext.get();

  // One trailing byte cannot hold a descriptor; after the first descriptor one or two trailing
  // bytes (an empty descriptor at the very end included) are dropped.
  platform::ts::DescriptorLoop loop(data, length);
  platform::ts::Descriptor d;
  while (loop.Next(&d)) {
    std::unique_ptr<CDescriptorBase> next = CreateDescriptor(d.tag);
    next->setData(d.tag, d.length, d.body);
    tail->m_pNext = std::move(next);
    // The move has emptied next, so the new tail is taken from the link that now owns the object.
    tail = tail->m_pNext.get();
    // This return also bypasses the check for a broken loop, so such leftovers add no error
    // marker.
    if (loop.Remaining() < 3) return;
  }
  if (loop.Broken()) {
    auto error = std::make_unique<CErrorDescriptor>();
    error->setData(d.tag, d.length, nullptr);
    tail->m_pNext = std::move(error);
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
