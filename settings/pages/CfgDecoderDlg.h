// The decoder page (internal): which decoder families the graphs use for MPEG-2 video, H.264
// video, splitting and demultiplexing. On Linux the codes choose GStreamer elements (see
// settings/MediaElementChoice.h); the splitter and demuxer codes are only reported. A confirmed
// choice is stored at once and not undone by Cancel. Not translated. GUI thread only.
#pragma once

#include <array>

#include "settings/pages/CfgPage.h"

class QComboBox;

class CCfgDecoderDlg : public CCfgPage {
 public:
  enum : UINT { IDC_DECODER = 1450, IDC_H264 = 1453, IDC_SPLITTER = 1454, IDC_DEMUXER = 1455 };

  explicit CCfgDecoderDlg(QWidget* parent = nullptr);
  BOOL OnInitDialog();

  QComboBox* List(int index) const { return m_lists[index]; }

 private:
  void OnSelEndOk(int index);

  std::array<QComboBox*, 4> m_lists{};
};
