#include "si/ServiceDescriptor.h"

#include <algorithm>

#include "si/DvbText.h"
#include "si/SiText.h"

void CServiceDescriptor::setData(BYTE tag, BYTE length, const BYTE* body) {
  setTagAndLength(tag, length);
  if (!body || length < 1) return;
  m_cServiceType = body[0];
  if (length < 2) return;
  // Each name is cut at the body's end when its length byte claims more.
  size_t p = std::min<size_t>(body[1], length - 2u);
  m_cServiceProviderNameLength = static_cast<BYTE>(p);
  m_pServiceProviderName = si::DecodeDvbText(body + 2, p);
  size_t at = 2 + p;
  if (at >= length) return;
  size_t s = std::min<size_t>(body[at], length - at - 1);
  m_cServiceNameLength = static_cast<BYTE>(s);
  m_pServiceName = si::DecodeDvbText(body + at + 1, s);
}

void CServiceDescriptor::appendText(std::string& out) const {
  appendHeader(out, "ServiceDescriptor");
  si::AppendField(out, "ServiceType:", "%#4x", m_cServiceType);
  si::AppendField(out, "ServiceProviderNameLength:", "%#4x", m_cServiceProviderNameLength);
  si::AppendFieldLine(out, "ServiceProviderName:", m_pServiceProviderName);
  // The service name lines keep their own, narrower layout.
  si::AppendFormat(out, "\t\t    ServiceNameLength:\t%#4x\r\n", m_cServiceNameLength);
  out += "\t\t    ServiceName:      \t" + m_pServiceName + "\r\n";
}
