#include "app/Telvana.h"

#include "app/MainFrame.h"
#include "app/TelvanaDoc.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"

CTelvana::CTelvana(int& argc, char** argv, GraphFactory factory)
    : QApplication(argc, argv), CGraphSlots(std::move(factory)) {}

CTelvana::~CTelvana() {
  m_pFrame.reset();
  m_pDoc.reset();
  if (glbSettings && glbSettings->m_pApp.load() == this) glbSettings->m_pApp = nullptr;
}

BOOL CTelvana::InitInstance() {
  if (!glbSettings) return FALSE;
  glbSettings->m_pApp = this;
  (void)glbSettings->CopyMachineSettings(this);
  (void)glbSettings->LoadGlobal(this);
  if (glbLangMaster.Init("telvana") < 1) TraceErr("CTelvana: no language file");
  glbSettings->AddPlayDevices();
  CParamDevice* first = glbSettings->GetDevicePtr(1);
  if (first && first->GetDeviceType() != 0) {
    glbSettings->m_strRegistryKey = glbSettings->GenerateDeviceKey(first, DEVICE_KEY_REGISTRY);
    glbSettings->m_strListKey = glbSettings->GenerateDeviceKey(first, DEVICE_KEY_LIST);
  }
  glbSettings->RegisterMessages(glbSettings->m_strRegistryKey);
  (void)glbSettings->Load(this);
  glbSettings->InitPaths();

  m_pDoc = std::make_unique<CTelvanaDoc>();
  m_pFrame = std::make_unique<CMainFrame>(this, m_pDoc.get());
  if (!m_pFrame->OnCreateClient()) {
    TraceErr("CTelvana::InitInstance: the main window cannot be made");
    return FALSE;
  }
  std::string list;
  glbSettings->GetListFile(list);
  (void)m_pDoc->OnOpenDocument(list);
  m_pFrame->show();
  m_bInitDone = 1;
  glbSettings->m_bStartupPhase = 0;
  return TRUE;
}

void CTelvana::OnAppAbout() {
  if (m_pFrame) m_pFrame->ExecCommand(CMainFrame::ID_APP_ABOUT);
}

int CTelvana::ExitInstance(int code) {
  // The program keeps the machine awake only through the session's screen-saver inhibit, which
  // the settings object gives back when it goes; no power inhibitor is held, so none is left
  // behind at exit. One taken later is released here.
  if (glbSettings) {
    (void)glbSettings->Save(this);
    (void)glbSettings->SaveGlobal(this);
  }
  for (int pip = 1; pip <= 4; ++pip) FreePIP_Graph(pip);
  m_pFrame.reset();
  m_pDoc.reset();
  return code;
}
