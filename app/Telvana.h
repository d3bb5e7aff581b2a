// The TV program's application object: the Qt application with the picture-in-picture graph
// slots (GraphSlots.h), the document and the main window. There is one, made in main().
#pragma once

#include <QApplication>

#include <memory>

#include "app/GraphSlots.h"

class CMainFrame;
class CTelvanaDoc;

class CTelvana : public QApplication, public CGraphSlots {
 public:
  CTelvana(int& argc, char** argv, GraphFactory factory = {});
  ~CTelvana() override;

  // Records itself in the settings object, loads the settings, completes the receiver list,
  // makes the document and the main window and reads the channel list. The start-up sequence
  // (receiver selection, start dialog, opening the receivers, the first graph) takes over from
  // here. FALSE when the program cannot go on.
  BOOL InitInstance();
  // After the event loop: saves the settings, frees what graphs are left and destroys the main
  // window (which closes the receivers). Returns the exit code.
  int ExitInstance(int code);

  // The about box over the main window, modal.
  void OnAppAbout();

  CMainFrame* GetMainFrame() const { return m_pFrame.get(); }
  CTelvanaDoc* GetDocument() const { return m_pDoc.get(); }

 private:
  std::unique_ptr<CTelvanaDoc> m_pDoc;
  std::unique_ptr<CMainFrame> m_pFrame;
};
