// One Qt application with the browser control and the guide's pseudo schemes for the process,
// the language texts and a settings object with the guide collector, in UTC.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "epg/EPG_Helper.h"
#include "foundation/LangMaster.h"
#include "settings/BDASettings.h"
#include "tests/epg/EpgSupport.h"
#include "tests/platform/browser/BrowserTestSupport.h"
#include "tests/platform/browser/WebEngineAsanOptions.h"

namespace {

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new browser_test::QtBrowserEnvironment(
        {"rectimer", "epgpaper"},
        [] {
          setenv("TZ", "UTC", 1);
          tzset();
          glbLangMaster.InitWithFolder(LUMIVOX_LANG_DIR, "telvana");
          CBDASettings::Services services;
          services.makeEpgHelper = &MakeEpgHelper;
          services.remoteTransTable = &epg_test::RemoteKeys();
          ASSERT_TRUE(CreateSettings(services));
        },
        [] { DestroySettings(); }));

}  // namespace
