// The engine= line of the settings file beside the Windows programs.
#include <gtest/gtest.h>

#include "platform/program.h"

namespace qy::platform {
namespace {

// The cases pin down where an engine line counts: before any section, or in a section whose name
// matches qy_tables once trimmed and case-folded. Lines opening with ';' or '#', keys other than
// engine, and lines without '=' are skipped, and a later engine line replaces an earlier one.
TEST(SettingsFile, TheEngineLineIsFoundWhereItCounts) {
  struct Case {
    const char* what;
    std::string text;
    bool found;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"empty file", "", false, ""},
      {"plain line", "engine=embedded\n", true, "embedded"},
      {"spaces, tabs and CRLF", "  engine \t=  application \r\n", true, "application"},
      {"key case ignored, value kept", "ENGINE=Auto", true, "Auto"},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "engine=auto\n",
       true, "auto"},
      {"comments", "; engine=application\n# engine=embedded\nengine=auto\n", true, "auto"},
      {"own section", "[qy_tables]\nengine=embedded\n", true, "embedded"},
      {"section name spaced and cased", "[ QY_Tables ]\nengine=embedded\n", true, "embedded"},
      {"other section ignored", "[other]\nengine=embedded\n", false, ""},
      {"back in own section", "[other]\nengine=application\n[qy_tables]\nengine=embedded\n", true, "embedded"},
      {"before any section counts", "engine=embedded\n[other]\nengine=application\n", true, "embedded"},
      {"unknown keys ignored", "colour=blue\nengines=application\nengine=auto\n", true, "auto"},
      {"last one wins", "engine=application\nengine=embedded\n", true, "embedded"},
      {"bad value given as it is", "engine=excel\n", true, "excel"},
      {"empty value", "engine=\n", true, ""},
      {"line without equals", "engine embedded\n", false, ""},
      {"unclosed section counts nothing", "[qy_tables\nengine=embedded\n", false, ""},
  };
  for (const Case& c : cases) {
    // The value starts as "untouched" so every call gets a filled string; it is checked only when
    // a line was found, so what a false result leaves in it is not tested.
    std::string value = "untouched";
    // All cases share one test, so each expectation streams the case's name to say which one
    // failed.
    EXPECT_EQ(SettingsEngineValue(c.text, value), c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(value, c.value) << c.what;
    }
  }
}

}  // namespace
}  // namespace qy::platform
