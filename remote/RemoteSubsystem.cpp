/*
 * Owns the one CRemoteCtrl in a file-local unique_ptr and publishes it as the plain pointer
 * glbRemoteCtrl, which is set and cleared along with the owner.
 */
#include "remote/RemoteSubsystem.h"

#include <memory>

#include "foundation/Trace.h"
#include "settings/BDASettings.h"

CRemoteCtrl* glbRemoteCtrl = nullptr;

namespace {
std::unique_ptr<CRemoteCtrl> g_remoteCtrl;
}

void AddRemoteTables(SettingsServices& services) {
  services.remoteTransTable = &glbRemoteTransTable;
  services.keyboardTransTable = &glbKeyboardTransTable;
}

BOOL CreateRemoteCtrl() {
  if (!glbSettings || g_remoteCtrl) {
    TraceErr("CreateRemoteCtrl: %s", glbSettings ? "it exists already" : "no settings object");
    return FALSE;
  }
  g_remoteCtrl = std::make_unique<CRemoteCtrl>(*glbSettings);
  glbRemoteCtrl = g_remoteCtrl.get();
  glbSettings->SetRemoteCtrl(glbRemoteCtrl);
  return TRUE;
}

void DestroyRemoteCtrl() {
  // Both borrowed pointers are cleared before the object dies, so neither is left dangling.
  if (glbSettings) glbSettings->SetRemoteCtrl(nullptr);
  glbRemoteCtrl = nullptr;
  g_remoteCtrl.reset();
}
