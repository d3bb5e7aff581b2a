#include "si/SiTableFactory.h"

#include "si/ConditionalAccessTable.h"
#include "si/ProgramAssociationTable.h"
#include "si/ProgramMapTable.h"
#include "si/TransportStreamDescriptionTable.h"

std::unique_ptr<CTableBase> CreateSiTable(SiTableKind kind) {
  switch (kind) {
    case SI_PAT: return std::make_unique<CProgramAssociationTable>();
    case SI_CAT: return std::make_unique<CConditionalAccessTable>();
    case SI_PMT: return std::make_unique<CProgramMapTable>();
    case SI_TSDT: return std::make_unique<CTransportStreamDescriptionTable>();
    case SI_KIND_COUNT: return nullptr;
    default: return std::make_unique<CTableBase>();
  }
}
