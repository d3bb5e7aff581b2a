// The base of every SI client: an object that wants certain tables. It is registered with the
// SI controller for its whole lifetime and carries one scan flag per kind of table; starting a
// scan switches on the flagged tables of every registered client.
#pragma once

#include "platform/core/Types.h"
#include "si/SiTableKind.h"

class CTableBase;

class CApplicationBase {
 public:
  // The PID of the IP/MAC notification table the clients scan.
  static constexpr WORD kINTPID = 1900;

  CApplicationBase();
  virtual ~CApplicationBase();
  CApplicationBase(const CApplicationBase&) = delete;
  CApplicationBase& operator=(const CApplicationBase&) = delete;

  // Told of each new table on the section filter's thread, under the controller's lock. It
  // must return quickly and must not register or unregister clients.
  virtual void onNewTable(BYTE tableId, WORD tableIdExtension, BYTE version, CTableBase* table);

  // LoopThrough on, then the flagged scans of every registered client. Returns 0.
  int startScan();
  // LoopThrough off, then the controller's stopScan. Returns its result.
  int stopScan();
  // Switches off the scans of every client; tables and section trees stay. Returns 0.
  int pauseScan();

  // The controller's switch of each flagged kind, on or off, in list order (INT on its PID).
  void startTableScans();
  void stopTableScans();

  // 1 = the client wants that kind of table (the NIT-of-other-networks flag is a spare: the
  // NIT scan brings both).
  BOOL m_bScan[SI_KIND_COUNT] = {};

 private:
  void switchTableScans(BOOL on);
};
