// The video page: renderer (1 window sink, 2 software frames, 3 enhanced window sink; see
// settings/MediaElementChoice.h) and deinterlacing. The settings dialog's OK reads its members.
// GUI thread only.
#pragma once

#include <array>

#include "settings/pages/CfgPage.h"

class CProgramServices;
class QRadioButton;
class QPushButton;

class CCfgDDrawDlg : public CCfgPage {
 public:
  explicit CCfgDDrawDlg(CProgramServices& services, QWidget* parent = nullptr);
  BOOL OnInitDialog();

  // Renderer choice 1..3, as the radio buttons make it.
  void OnRendererChoice(int renderer);
  // The decoder property-page buttons (filter "Video Decoder" or "H.264 Decoder").
  void OnDecoderPage(const char* filterName);

  QRadioButton* Renderer(int choice) const { return m_renderers[size_t(choice - 1)]; }
  QRadioButton* Deinterlace(int mode) const { return m_deinterlace[size_t(mode - 1)]; }

  int m_nRenderer = 2;
  int m_nDeinterlace = 0;

 private:
  CProgramServices& m_services;  // the live objects (current graph, tree, main window)
  void EnableDeinterlace(bool enable);

  std::array<QRadioButton*, 3> m_renderers{};
  std::array<QRadioButton*, 3> m_deinterlace{};
  QPushButton* m_pVideoDecoder;
  QPushButton* m_pH264Decoder;
};
