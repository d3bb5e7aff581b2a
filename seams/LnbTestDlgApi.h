// What the DiSEqC settings page uses of the channel management: the LNB test dialog. The
// channel management registers its maker with the page at start. (The channel tree's queries
// are IBDATreeView in seams/MainFrameApi.h.)
//
// Threads: GUI thread only.
#pragma once

#include <memory>
#include <string>

class CProgramServices;

class CLnb;
class QWidget;

// The LNB test dialog: tunes the current digital graph with an LNB record before the record is
// stored. The opener fills the record and the name, runs it modally and takes the record back
// when it ends with Accepted.
//
// Side effect the opener must allow for: while it runs, the dialog copies the record under test
// into the settings' LNB map entry "LNB0_0000" with orbital position 0 (the digital graph tunes
// through that entry), so no pointer into the map may be held across DoModal. Records at
// position 0 survive CBDASettings::ClearLnbMap(FALSE).
class ILnbTestDlg {
 public:
  virtual ~ILnbTestDlg() = default;
  virtual CLnb& Lnb() = 0;
  virtual void SetName(const std::string& name) = 0;
  // QDialog::Accepted (OK) or QDialog::Rejected.
  virtual int DoModal() = 0;
};

// Makes the LNB test dialog over the program's live objects (parent may be null).
using LnbTestDlgFactory = std::unique_ptr<ILnbTestDlg> (*)(CProgramServices& services, QWidget* parent);
