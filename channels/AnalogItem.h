// An analog TV channel, or a folder or the root of them.
#pragma once

#include "channels/TreeItem.h"

class IAnalogGraphControl;

class CAnalogItem : public CTreeItem {
 public:
  enum : int { INPUT_CABLE = 0, INPUT_ANTENNA = 1 };

  CAnalogItem();

  BOOL Serialize(platform::Archive& ar) override;
  int GetItemType() const override { return ITEM_ANALOG; }
  int GetGraphType() const override { return GRAPH_ANALOG; }
  BOOL SelChanged(CFilterGraph* graph) override;
  BOOL IsFolder() const override { return m_nChannel == 0; }
  int IsScrambled() const override { return 0; }
  // "C%03d" (cable) or "T%03d" (antenna) of the channel.
  std::string GetKey() const override;
  void ItemDlg(QWidget* parent) override;
  void SearchDlg(QWidget* parent) override;
  BOOL GetProgItem(CBdaProgItem**) override { return FALSE; }

  // The current slot's analog graph sets its tuner up for the input (unless it has that input
  // already and force is FALSE) and reports its value and channel range. FALSE without an
  // analog graph or when the tuner fails.
  BOOL SetTunerInput(int input, BOOL force, LONG* value, int* lowest, int* highest);
  // The current slot's analog graph tunes the channel; on success the item takes it.
  BOOL TuneChannel(int channel, BOOL* signal);

  int GetChannel() const { return m_nChannel; }
  void SetChannel(int channel) { m_nChannel = channel; }
  int GetTunerInput() const { return m_nTunerInput; }
  void SetTunerInputValue(int input) { m_nTunerInput = input; }

 private:
  // The two steps on a given analog graph (the selection's, or the current slot's).
  BOOL SetTunerInput(IAnalogGraphControl& graph, int input, BOOL force, LONG* value, int* lowest,
                     int* highest);
  BOOL TuneChannel(IAnalogGraphControl& graph, int channel, BOOL* signal);

  int m_nChannel = 0;
  int m_nTunerInput = INPUT_CABLE;
};
