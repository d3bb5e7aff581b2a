// The descriptor class of each tag.
#include "si/ApplicationSignallingDescriptor.h"
#include "si/BouquetNameDescriptor.h"
#include "si/CAIdentifierDescriptor.h"
#include "si/CableDeliverySystemDescriptor.h"
#include "si/ContentDescriptor.h"
#include "si/CountryAvailabilityDescriptor.h"
#include "si/DataBroadcastDescriptor.h"
#include "si/DataBroadcastIDDescriptor.h"
#include "si/DefaultDescriptor.h"
#include "si/DescriptorBase.h"
#include "si/ExtensionDescriptor.h"
#include "si/LinkageDescriptor.h"
#include "si/NetworkNameDescriptor.h"
#include "si/PrivateDataDescriptor.h"
#include "si/SatelliteDeliverySystemDescriptor.h"
#include "si/ServiceDescriptor.h"
#include "si/ServiceListDescriptor.h"
#include "si/ShortEventDescriptor.h"
#include "si/StreamIdentifierDescriptor.h"
#include "si/TeletextDescriptor.h"
#include "si/TerrestrialDeliverySystemDescriptor.h"

// Returns a fresh, undecoded object; the caller has to pass it the tag, length and body through
// setData. It is never null, and addDescriptors relies on that by calling setData without a test.
// To support another tag, derive a class from CDescriptorBase, include its header and add a case;
// a tag listed twice does not compile. The error marker is not made here, since it stands for a
// broken loop and not for a tag.
std::unique_ptr<CDescriptorBase> CreateDescriptor(BYTE tag) {
  switch (tag) {
    case 0x40: return std::make_unique<CNetworkNameDescriptor>();
    case 0x41: return std::make_unique<CServiceListDescriptor>();
    case 0x43: return std::make_unique<CSatelliteDeliverySystemDescriptor>();
    case 0x44: return std::make_unique<CCableDeliverySystemDescriptor>();
    case 0x47: return std::make_unique<CBouquetNameDescriptor>();
    case 0x48: return std::make_unique<CServiceDescriptor>();
    case 0x49: return std::make_unique<CCountryAvailabilityDescriptor>();
    case 0x4A: return std::make_unique<CLinkageDescriptor>();
    case 0x4D: return std::make_unique<CShortEventDescriptor>();
    case 0x52: return std::make_unique<CStreamIdentifierDescriptor>();
    case 0x53: return std::make_unique<CCAIdentifierDescriptor>();
    case 0x54: return std::make_unique<CContentDescriptor>();
    case 0x56: return std::make_unique<CTeletextDescriptor>();
    case 0x5A: return std::make_unique<CTerrestrialDeliverySystemDescriptor>();
    case 0x5F: return std::make_unique<CPrivateDataSpecifierDescriptor>();
    case 0x64: return std::make_unique<CDataBroadcastDescriptor>();
    case 0x66: return std::make_unique<CDataBroadcastIDDescriptor>();
    case 0x6F: return std::make_unique<CApplicationSignallingDescriptor>();
    case 0x7F: return std::make_unique<CExtensionDescriptor>();
    // Tags without a case land here, such as 0x09, 0x4B or 0x83, and their raw bytes stay readable
    // in m_pData. Code that reads m_pData for such a tag must change once the tag gets its own
    // class.
    default: return std::make_unique<CDefaultDescriptor>();
  }
}
