/*
 * Turns a table kind into a new object of the matching class, handed over as a CTableBase that the
 * caller owns. The object starts without payloads; they have to be filled in before parseTable(),
 * which for the SDT and SIT classes otherwise only traces and returns.
 */
#include "si/SiTableFactory.h"

#include "si/BouquetAssociationTable.h"
#include "si/ConditionalAccessTable.h"
#include "si/DiscontinuityInformationTable.h"
#include "si/EventInformationTable.h"
#include "si/IPNotificationTable.h"
#include "si/NetworkInformationTableOther.h"
#include "si/ProgramAssociationTable.h"
#include "si/ProgramMapTable.h"
#include "si/RunningStatusTable.h"
#include "si/SelectionInformationTable.h"
#include "si/ServiceDescriptionTable.h"
#include "si/TimeDateTable.h"
#include "si/TimeOffsetTable.h"
#include "si/TransportStreamDescriptionTable.h"

// The switch has no default, so compilers that check enum switches can warn when a new kind is
// added without a case here.
std::unique_ptr<CTableBase> CreateSiTable(SiTableKind kind) {
  switch (kind) {
    case SI_NIT: return std::make_unique<CNetworkInformationTable>();
    case SI_NIT_OTHER: return std::make_unique<CNetworkInformationTableOther>();
    case SI_BAT: return std::make_unique<CBouquetAssociationTable>();
    case SI_SDT: return std::make_unique<CServiceDescriptionTable>();
    case SI_EIT: return std::make_unique<CEventInformationTable>();
    case SI_TDT: return std::make_unique<CTimeDateTable>();
    case SI_TOT: return std::make_unique<CTimeOffsetTable>();
    case SI_RST: return std::make_unique<CRunningStatusTable>();
    case SI_DIT: return std::make_unique<CDiscontinuityInformationTable>();
    case SI_SIT: return std::make_unique<CSelectionInformationTable>();
    case SI_INT: return std::make_unique<CIPNotificationTable>();
    case SI_PAT: return std::make_unique<CProgramAssociationTable>();
    case SI_CAT: return std::make_unique<CConditionalAccessTable>();
    case SI_PMT: return std::make_unique<CProgramMapTable>();
    case SI_TSDT: return std::make_unique<CTransportStreamDescriptionTable>();
    // The count is listed only to complete the switch; it leaves by break and ends at the nullptr
    // below, as does a number cast to the enum that matches no case.
    case SI_KIND_COUNT: break;
  }
  return nullptr;
}
