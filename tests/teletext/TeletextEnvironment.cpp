// One Qt application with the browser control for the process, the language texts and the
// settings object, as the program has them.
#include <gtest/gtest.h>

#include "foundation/LangMaster.h"
#include "settings/BDASettings.h"
#include "tests/platform/browser/BrowserTestSupport.h"
#include "tests/platform/browser/WebEngineAsanOptions.h"

namespace {

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new browser_test::QtBrowserEnvironment(
        {},
        [] {
          glbLangMaster.InitWithFolder(LUMIVOX_LANG_DIR, "telvana");
          ASSERT_TRUE(CreateSettings());
          glbSettings->m_strProgramFolder = LUMIVOX_PROGRAM_DIR;
        },
        [] { DestroySettings(); }));

}  // namespace
