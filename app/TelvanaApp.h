// The application object's work without the Qt application: the graph slots (GraphSlots.h),
// the document, the main window and the start-up sequence. CTelvana (Telvana.h) is the Qt
// application with this; tests run it inside the Qt application they have.
//
// The start-up: the first start's copy of the machine-wide settings, the language, the
// receiver selection (CDeviceDlg), the message registration and the settings; then the start
// window's six steps (InitAll): the media framework, the decoders and our own components, the
// settings with the document and the main window, the receivers, their driver and the first
// picture (StartNormalMode). Warnings let the user go on or stop; errors stop the program.
//
// GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "app/GraphSlots.h"
#include "platform/core/Types.h"

class CBDAStartInfoDlg;
class CCmdLineParams;
class CMainFrame;
class CTelvanaDoc;

class CTelvanaApp : public CGraphSlots {
 public:
  // commandLine: the program's arguments joined with blanks (the device code of a launcher, or
  // a scheduled job's command).
  explicit CTelvanaApp(std::string commandLine = {}, GraphFactory factory = {});
  ~CTelvanaApp() override;

  // The start-up sequence; FALSE ends the program.
  BOOL InitInstance();
  // After the event loop: saves the settings, frees what graphs are left and destroys the main
  // window (which closes the receivers). Returns the exit code.
  int ExitInstance(int code);

  // The six start steps: 0 started, 1 with warnings, -1 failed.
  int InitAll();
  // The command line's service, the channel tree and the first graph; TRUE when a graph runs.
  // result becomes 1 when the graph could not be built or run.
  BOOL StartNormalMode(int& result);
  // Builds the channel tree's roots, inputs and visible tree; with selectLast the last service
  // is selected and so tuned.
  void InitTree(BOOL selectLast);
  // Parses the command line: the device code alone, or a whole job. FALSE without a command
  // line or when it does not parse.
  BOOL GetCmdLineDeviceIndex(CCmdLineParams& params, BOOL deviceCodeOnly);
  // Closes and deletes the start window; when not aborted the settings step is ticked and the
  // progress bar filled first.
  void CloseStartInfoDlg(BOOL aborted);

  // The about box over the main window, modal.
  void OnAppAbout();

  CMainFrame* GetMainFrame() const { return m_pFrame.get(); }
  CTelvanaDoc* GetDocument() const { return m_pDoc.get(); }
  CBDAStartInfoDlg* GetStartInfoDlg() const { return m_pStartInfoDlg.get(); }
  const std::string& GetCommandLine() const { return m_strCommandLine; }

 protected:
  // The language files of the program's folder; tests name theirs.
  virtual int InitLanguage();
  // Waits for the user's answer in the start window's warning or error state: 1 continue,
  // 0 exit.
  BOOL WaitForStartAnswer(BOOL canContinue);

 private:
  // InitAll's settings load and its driver check.
  BOOL LoadSettingsStep();
  int DriverStep(int result);
  void AddStepError(const char* textKey, BOOL lineBreak = TRUE);
  void AddFonts();
  void ApplyProcessSettings();
  // Tells the user, once the main window is up, of every damaged channel list the start kept
  // and every damaged template it replaced.
  void TellKeptLists();

  std::string m_strCommandLine;
  std::unique_ptr<CTelvanaDoc> m_pDoc;
  std::unique_ptr<CMainFrame> m_pFrame;
  std::unique_ptr<CBDAStartInfoDlg> m_pStartInfoDlg;
};
