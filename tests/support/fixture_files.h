// The templates and pictures tests read: made by tests/fixtures/make_fixtures.py
// into the build tree. The LibreOffice-made templates (named lo_*) exist only
// where LibreOffice was found at configure time.
#pragma once

#include <string>
#include <vector>

namespace qy::fixtures {

inline std::string FixturePath(const std::string& name) { return std::string(QY_FIXTURE_DIR) + "/" + name; }

inline bool FixtureMade(const std::string& name) { return QY_OFFICE_FIXTURES || name.rfind("lo_", 0) != 0; }

// The entries of `names` whose fixture was made.
inline std::vector<std::string> MadeFixtures(const std::vector<std::string>& names) {
  std::vector<std::string> made;
  for (const std::string& name : names)
    if (FixtureMade(name)) made.push_back(name);
  return made;
}

}  // namespace qy::fixtures

// Skips a test that reads a fixture this machine could not make.
#define QY_NEEDS_FIXTURE(name)                                                    \
  if (!::qy::fixtures::FixtureMade(name))                                         \
  GTEST_SKIP() << (name) << " is made by LibreOffice, which was not found at configure time"
