/*
 * Turns the section payloads into bouquet descriptors and transport streams and prints both. The
 * constructor creates the descriptor list head, which parseTable hands to the shared transport
 * stream parser and appendText later dereferences, so it must stay set.
 */
#include "si/BouquetAssociationTable.h"

#include "foundation/Trace.h"
#include "si/SiTableText.h"

CBouquetAssociationTable::CBouquetAssociationTable()
    : m_pBouquetDescriptorsLoop(std::make_unique<CDescriptorBase>()) {}

void CBouquetAssociationTable::parseTable() {
  // Without a payload both lengths keep their earlier values, 0 in a new table.
  if (m_pSectionPayload.empty()) {
    TraceMsg("CBouquetAssociationTable::parseTable() m_pSectionPayload = NULL (A)");
    return;
  }
  if (!m_pBouquetDescriptorsLoop) {
    TraceMsg("CBouquetAssociationTable::parseTable() m_pBouquetDescriptorsLoop = NULL");
    return;
  }
  ParseTransportStreamTable(*this, "CBouquetAssociationTable", m_wBouquetDescriptorsLength,
                            *m_pBouquetDescriptorsLoop, m_wTransportStreamLoopLength,
                            m_pTransportStreams, m_pLastTransportStream);
}

void CBouquetAssociationTable::appendText(std::string& out) const {
  out += "Bouquet Association Table:\r\n";
  si::AppendFixedLines(out, *this,
                       {"    TableID:       \t\t%d\r\n", "    TableIDExtension:\t%d\r\n",
                        "    VersionNumber:   \t%d\r\n"});
  // The stream list is passed as a plain pointer because it is null until parsing adds a stream.
  AppendTransportStreamTableText(out, DumpLevel(), "BouquetDescriptorsLoopLength",
                                 m_wBouquetDescriptorsLength, *m_pBouquetDescriptorsLoop,
                                 m_wTransportStreamLoopLength, m_pTransportStreams.get());
}
