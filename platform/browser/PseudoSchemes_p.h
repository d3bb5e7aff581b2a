// Browser-internal part of the pseudo schemes.
#pragma once

class QWebEngineProfile;

namespace platform {

// Gives each registered pseudo scheme a handler on the profile that denies its requests; a
// navigation that WebEngine would otherwise hand to the desktop is then asked about first.
void InstallDenyingHandlers(QWebEngineProfile* profile);

}  // namespace platform
