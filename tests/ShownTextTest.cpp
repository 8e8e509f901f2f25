// Names from input as people see them: nothing in a name may act on a
// terminal or start a line of its own, and nothing else changes.
#include "checker/ShownText.h"

#include <gtest/gtest.h>

#include <string>

namespace checker {
namespace {

TEST(ShownText, ControlsC1AndInvalidUtf8AreEscapedTheRestStays) {
  const std::pair<std::string, std::string> cases[] = {
      {"game.prg", "game.prg"},
      {"Spiele/\xC3\x84 x.prg", "Spiele/\xC3\x84 x.prg"},  // UTF-8 stays
      {"a\\b", "a\\b"},                                     // a backslash stays
      {"\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},           // OSC: sets the title
      {"\x1B[2J", "\\x1B[2J"},                              // clears the screen
      {"a\nb\rc\bd", "a\\x0Ab\\x0Dc\\x08d"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7F", "del\\x7F"},
      {"csi\xC2\x9B" "2J", "csi\\xC2\\x9B2J"},   // C1 CSI as UTF-8
      {"nbsp\xC2\xA0", "nbsp\xC2\xA0"},          // U+00A0 is no control
      {"latin1 \xE4", "latin1 \\xE4"},           // not UTF-8
      {"cut \xE2\x82", "cut \\xE2\\x82"},        // a sequence cut short
      {"overlong \xC0\xAF", "overlong \\xC0\\xAF"},
      {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
      {"emoji \xF0\x9F\x98\x80", "emoji \xF0\x9F\x98\x80"},
  };
  for (const auto& [name, shown] : cases) {
    EXPECT_EQ(ShownText(name), shown) << name;
    EXPECT_EQ(NeedsShowing(name), name != shown) << name;
  }
}

TEST(ShownText, OnlyInvalidUtf8ForFormatsThatQuoteControls) {
  EXPECT_EQ(WithInvalidUtf8Shown("a\nb \xC3\xA9 \xFF"), "a\nb \xC3\xA9 \\xFF");
  EXPECT_TRUE(IsValidUtf8("a\nb \xC3\xA9"));
  EXPECT_FALSE(IsValidUtf8("\xFF"));
}

}  // namespace
}  // namespace checker
