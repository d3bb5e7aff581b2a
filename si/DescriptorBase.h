// Descriptor lists: every descriptor loop of a decoded table becomes a singly linked list of
// descriptor objects hanging off a head of this class, which the table or entry owns.
// addDescriptors cuts a loop into descriptors and appends one object per descriptor, of the
// class its tag selects; a descriptor that does not fit the loop ends the list with an error
// marker.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Types.h"

class CDescriptorBase {
 public:
  CDescriptorBase() = default;
  virtual ~CDescriptorBase();
  CDescriptorBase(const CDescriptorBase&) = delete;
  CDescriptorBase& operator=(const CDescriptorBase&) = delete;

  // Appends the descriptors of one loop of `length` bytes to the end of this object's list.
  // Calls on the same head accumulate, in call order.
  void addDescriptors(const BYTE* data, WORD length);

  // Decodes one descriptor from its tag, length and the `length` body bytes that follow the
  // descriptor_length byte. Each class copies what it keeps; nothing outside the body is read.
  virtual void setData(BYTE tag, BYTE length, const BYTE* body);

  // The text form of this descriptor and of all after it (a head has no text of its own).
  std::string dump() const;

  BYTE m_cDescriptorTag = 0;
  BYTE m_cDescriptorLength = 0;
  std::unique_ptr<CDescriptorBase> m_pNext;

 protected:
  // Appends this descriptor's own lines (none for a head).
  virtual void appendText(std::string& /*out*/) const {}
  // The header line and the tag and length lines every descriptor starts with.
  void appendHeader(std::string& out, const char* name) const;
  // FALSE, with the trace "<className>::setData() cDescData = NULL", when there is no body.
  static bool checkBody(const BYTE* body, const char* className);
  // Keeps tag and length.
  void setTagAndLength(BYTE tag, BYTE length) {
    m_cDescriptorTag = tag;
    m_cDescriptorLength = length;
  }
};

// The object of the class that the tag selects (the raw class for tags without one).
std::unique_ptr<CDescriptorBase> CreateDescriptor(BYTE tag);
