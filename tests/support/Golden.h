// Reports compared with the files in tests/golden/ that show them whole:
// a change of format shows as a diff of those files, not as edits of
// string literals. To take a deliberate change, run the tests once with
// KAVRO_UPDATE_GOLDEN=1 in the environment, which writes the files that
// differ, and review their diff before committing it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace kavrocheck::testing {

inline void ExpectGolden(const std::string& name, const std::string& actual) {
  const std::string path = std::string(KAVRO_GOLDEN_DIR) + "/" + name;
  const char* const update = std::getenv("KAVRO_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ifstream old(path, std::ios::binary);
    const std::string before{std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>()};
    if (!old || before != actual) {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << actual;
      ASSERT_TRUE(out.good()) << "cannot write " << path;
    }
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << path << " is missing: run the tests with KAVRO_UPDATE_GOLDEN=1 to write it";
  const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(actual, expected) << "differs from " << path << " (KAVRO_UPDATE_GOLDEN=1 takes the new output)";
}

}  // namespace kavrocheck::testing
