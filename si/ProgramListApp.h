// The SI client of the digital channel scan: collects PAT, SDT, BAT and NIT (the section filter
// brings the PMTs of the PAT on its own), reports how far the tables have arrived, builds one
// service record per service of the transport stream and tells what the NIT says of the
// transport stream's delivery.
//
// Threads: the channel-scan thread calls every operation; the readers take the SI controller's
// lock for the whole read, so no handler replaces a table under them. The service list belongs
// to the client and is read by the scan thread after SetServiceList.
//
// While a channel scan runs it owns the SI tables: from the first restartScan to the client's
// destruction the PID monitor stays parked (IsChannelScanActive), because its rescans stop every
// client's scans and delete every table.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/Types.h"
#include "si/ApplicationBase.h"
#include "si/BdaProgItem.h"

class CServiceDescriptionTable;
namespace platform {
struct DeliveryDetails;
}

class CProgramListApp : public CApplicationBase {
 public:
  CProgramListApp();
  ~CProgramListApp() override;

  // services: the PAT's services (without the network entry), at most the services of the SDTs
  // of the actual transport stream; PMTs: the PMTs held; the three presence flags. 0, or -1
  // with every output 0 when no PAT is held.
  int getScanStatus(LONG& services, LONG& pmtCount, LONG& patPresent, LONG& sdtPresent,
                    LONG& batPresent);
  // The PAT's service count; 0 while fewer PMTs than that are held; negated while no BAT is
  // held. Returns 0 when an SDT is held, else -1.
  int GetServiceCount(LONG& count);
  // Builds the service list from the tables held: at most `count` services, never more than the
  // PAT holds. 0 when the list holds at least one record; otherwise -1 when the last service
  // lacked its PMT or SDT, else 0.
  int SetServiceList(LONG count, DWORD networkType);
  void clearServiceList();
  // clearServiceList, then startScan. Returns its result.
  int restartScan();

  const std::vector<std::unique_ptr<CBdaProgItem>>& GetServiceList() const { return m_pServices; }

  // What the NIT of the actual network says of the delivery of the transport stream: from a
  // satellite delivery descriptor the second generation, modulation, roll-off (DVB-S2) and
  // code rate; from a T2 delivery system descriptor DVB-T2 and the pipe. FALSE, with the
  // details left as they are, while no NIT entry of the stream with either is held.
  BOOL GetDeliveryDetails(WORD onid, WORD tsid, platform::DeliveryDetails& details) const;

  // TRUE while some client has begun a channel scan and not been destroyed yet. Read under the
  // SI controller's lock to be exact.
  static BOOL IsChannelScanActive();

 private:
  bool fillFromSDT(CBdaProgItem& record, DWORD networkType) const;
  bool fillFromPMT(CBdaProgItem& record) const;
  void fillFromBAT(CBdaProgItem& record, DWORD networkType) const;

  std::vector<std::unique_ptr<CBdaProgItem>> m_pServices;
  BOOL m_bScanBegun = FALSE;
};
