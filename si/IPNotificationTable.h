// The IP/MAC notification table (INT, table_id 0x4C, EN 301 192): for one IP/MAC platform, which
// IPv4 destinations are carried where (network, transport stream, service, component). The
// extension holds action_type (high byte) and platform_id_hash (low byte). The class decodes
// its descriptors itself into nested records and has no text form. Only section 0 is decoded.
//
// Every loop is bounded by the payload: a loop length or a descriptor that claims more bytes
// than are left is cut there, and each loop ends.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "si/TableBase.h"

class CIPNotificationTable : public CTableBase {
 public:
  // One platform descriptor: its tag when it is an INT descriptor, language and text.
  struct CPlatformDescriptor {
    std::string m_szText;           // UTF-8
    char m_szLanguageCode[4] = {};  // ISO 639 code and a terminating 0
    int m_iDescriptorTag = 0;       // 0 for tags that are not INT descriptor tags
  };

  // One IPv4 destination with its multicast MAC mappings (RFC 1112).
  struct CIPSlash {
    DWORD m_iAddress = 0;  // host order
    BYTE m_cMaskLength = 0;
    std::array<BYTE, 6> m_cAddressMAC{};  // of the address
    std::array<BYTE, 6> m_cNetworkMAC{};  // of the address ANDed with the prefix mask
    std::array<BYTE, 6> m_cMaskMAC{};     // of the prefix mask itself
    std::string m_szAddress;              // dotted decimal

    void Set(DWORD address, BYTE maskLength);
  };

  struct CTargetIPSlashDescriptor {
    virtual ~CTargetIPSlashDescriptor() = default;
    std::vector<std::unique_ptr<CIPSlash>> m_arIPSlash;
  };

  // One pair of target and operational loops.
  struct CIPMACNotificationData {
    virtual ~CIPMACNotificationData() = default;
    CTargetIPSlashDescriptor m_TargetIPSlash;
    // From the last IP/MAC stream location descriptor; zero without one.
    WORD m_wNetworkID = 0;
    WORD m_wOriginalNetworkID = 0;
    WORD m_wTransportStreamID = 0;
    WORD m_wServiceID = 0;
    BYTE m_cComponentTag = 0;
  };

  // The prefix mask of a length: its top `maskLength` bits set (0 none, 32 and more all).
  static DWORD PrefixMask(BYTE maskLength);
  // The multicast MAC of an address: 01 00 5E and its low 23 bits.
  static std::array<BYTE, 6> MulticastMAC(DWORD address);

  void parseTable() override;

  DWORD m_iPlatformID = 0;  // 24 bits
  BYTE m_cProcessingOrder = 0;
  std::vector<std::unique_ptr<CPlatformDescriptor>> m_arPlatformDescriptors;
  std::vector<std::unique_ptr<CIPMACNotificationData>> m_arNotifications;

 private:
  size_t parsePlatformDescriptor(const BYTE* data, size_t left, CPlatformDescriptor& out) const;
  size_t parseLoop(const BYTE* data, size_t length, size_t p, CIPMACNotificationData& out) const;
  size_t parseTargetDescriptor(const BYTE* data, size_t left, CIPMACNotificationData& out) const;
};
