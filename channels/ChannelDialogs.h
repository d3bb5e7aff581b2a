// The channel management's dialogs as the rest of the program reaches them: installing the
// item and settings-page hooks at start, the parameter dialog that stays open beside the main
// window, and what the LNB test, parameter and scan dialogs share (the refusal while the picture
// records, the graph whose signal they show, the signal bars, the value lists of their combo
// boxes). The live objects they need come from the program services they are given.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/core/Types.h"

class CFilterGraph;
class CGradientProgressCtrl;
class CProgramServices;
class CTreeItem;
class QComboBox;
class QToolButton;
class QWidget;

// Installs the parameter dialog for the digital items, the channel dialog for the analog items
// and the LNB test dialog for the DiSEqC settings page. Called once at start.
void InstallChannelDialogs();

// --- Channel scans (SearchSelectionDlg.cpp) ---
// The items' scan dialogs (digital and analog); InstallChannelDialogs calls it.
void InstallScanDialogs();
// The main window's channel search: refused (with a message box) while any slot records; with
// digital and analog receivers the user chooses, else the receiver's kind is scanned. The
// dialogs save the channel list and rebuild the visible tree. TRUE when a scan dialog ran.
BOOL RunChannelSearch(CProgramServices& services, QWidget* parent);
// One kind of scan without asking (CSearchSelectionDlg's choice: digital or analog); FALSE for
// another choice.
BOOL RunChannelSearchOf(CProgramServices& services, QWidget* parent, int choice);

// The main window's command that opens the parameter dialog beside it: made once (kept in the
// services until it is closed), then shown and raised; it shows the selected item.
void ShowParameterDlg(CProgramServices& services, QWidget* parent);
// After the tree's selection moved: an open parameter dialog shows the item when it is a
// digital or network service (no folder). FALSE when nothing was shown.
BOOL ShowItemInParameterDlg(CProgramServices& services, CTreeItem* item);

// TRUE, after telling the user, when the current graph records or runs in time shift: the
// dialogs that retune the current receiver do not open then.
BOOL RefuseWhileRecording(QWidget* parent);
// The current slot's graph, or null. Looked up whenever it is used, because the slot's graph may
// be replaced meanwhile.
CFilterGraph* CurrentSlotGraph(CProgramServices& services);
// The current slot's graph when it is built and is a digital or network graph; else null.
CFilterGraph* CurrentTransportGraph(CProgramServices& services);
// Runs the action on the graph of slot `pip` under the slot lock, while the slot still holds the
// graph of the reference (a replaced graph is never touched); else FALSE. Any thread.
BOOL UseSlotGraph(CProgramServices& services, int pip, int64_t ref,
                  const std::function<BOOL(CFilterGraph&)>& action);
// Asks the application for a digital graph in the current slot (an all-zero channel record).
void RequestDigitalGraph(CProgramServices& services);
// Tunes the item that was playing again through the main window (after a test tune moved the
// receiver), whatever is selected in the tree now.
void RetunePlayingItem(CProgramServices& services);
// An up and a down arrow button stacked in one widget: the spin control beside a channel field.
struct SpinButtons {
  QWidget* widget;
  QToolButton* up;
  QToolButton* down;
};
SpinButtons MakeSpinButtons(QWidget* parent);
// A signal strength or quality bar: 0 to 100 %, red through yellow to green, the percentage shown.
void SetUpSignalBar(CGradientProgressCtrl* bar);

// The value lists of the tuning combo boxes; entry = value + 1.
enum class TuningList { Modulation, Inversion, Polarisation, Bandwidth };
void FillTuningList(QComboBox* combo, TuningList list);
// Selects the entry of the value (value + 1); a value outside the list selects nothing.
void SelectTuningValue(QComboBox* combo, LONG value);
// The value of the selected entry (entry - 1); -1 when none is selected.
LONG SelectedTuningValue(const QComboBox* combo);
