// What the reports say beyond the counts: notes on suspect program files,
// colour, the unpacked programs saved, and the words of the messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <sstream>

#include "engine/check/ProgramNotes.h"
#include "engine/containers/Kind.h"
#include "kavrocheck/cli/Options.h"
#include "kavrocheck/cli/RunKavrocheck.h"
#include "kavrocheck/cli/SavedPrograms.h"
#include "kavrocheck/Builders.h"
#include "support/Csv.h"
#include "support/FakeSystem.h"
#include "support/RunHelpers.h"

namespace kavrocheck {
using namespace engine;
namespace {

using namespace testing;

// Runs the whole program against the fake host and returns its exit status. The report, the
// messages and the files written stay in the host, so a test that reuses one clears what it wants
// to compare again.
int Check(tFakeHost& host, std::vector<std::string> arguments) { return RunKavrocheck(arguments, host); }

// With no SYS line there is no known place to start tracing from, so the verdict on this program
// reads "incompatible?" and its hits "not traced".
const tBytes Listen = Prg(0x0801, {0x20, 0xB1, 0xFF, 0x85, 0xBA, 0x00});  // JSR LISTEN, STA $BA
// A BASIC line SYSing into a copy loop that unpacks JSR LISTEN, STA $BA to
// $2000 and jumps there.
const tBytes PackedListen = {0x01, 0x08, 0x0B, 0x08, 0x0A, 0x00, 0x9E, '2',  '0',  '6',  '1',  0x00, 0x00,
                             0x00, 0xA2, 0x00, 0xBD, 0x1F, 0x08, 0x49, 0xFF, 0x9D, 0x00, 0x20, 0xE8, 0xE0,
                             0x06, 0xD0, 0xF3, 0x4C, 0x00, 0x20, 0xDF, 0x4E, 0x00, 0x7A, 0x45, 0x9F};

// The note column of a program's CSV row.
std::string NoteOf(const std::string& output, const std::string& file) {
  // Row and column are found by file name and header, so columns may move or be added without
  // upsetting the tests that use this.
  const tCsv csv(output);
  return csv.At(csv.RowOf(file), "note");
}

// An empty Note means the program must get none. Several notes on one file are joined by "; ", in
// the order the disk image case shows.
TEST(Notes, SuspectProgramFiles) {
  tDiskBuilder disk(35);
  // 70000 bytes and the two of the load address make the 70002 of the note. The limit of 65538 is
  // the same sum for a full 64 KB: 65536 + 2.
  tBytes big = Prg(0x0801, tBytes(70000, 0xEA));
  // The zip signature, read as a load address, is $4B50, well above $0200. The padded file is
  // short as well, so the archive note stands alone.
  tBytes zip = {'P', 'K', 3, 4};
  zip.resize(300);
  tBytes tape = T64({{1, 0x0801, 0x0810, 96, "TAPE"}}, 1);
  const struct {
    std::string Name;
    tBytes Bytes;
    std::string Note;
  } cases[] = {
      {"plain.prg", Listen, ""},
      {"disk image.prg", disk.Image, "looks like a D64 image: renamed?; 174848 bytes: more than a C64 can load (65538); loads at $0000, "
       "below $0200"},
      {"big.prg", big, "70002 bytes: more than a C64 can load (65538)"},
      {"zip.prg", zip, "looks like a zip archive: renamed?"},
      {"tape.prg", tape, "looks like a T64 image: renamed?"},
      {"stack.prg", Prg(0x0100, {0x60}), "loads at $0100, below $0200"},
      {"edge.prg", Prg(0x0200, {0x60}), ""},
  };
  // The notes must come out the same on one thread or several, and with unpacking on or off.
  for (const unsigned jobs : {1u, 3u}) {
    for (const bool unpack : {true, false}) {
      tFakeHost host;
      std::vector<std::string> arguments = {"--format=csv", "-j" + std::to_string(jobs)};
      if (!unpack) arguments.push_back("--no-unpack");
      for (const auto& c : cases) {
        host.Add(c.Name, c.Bytes);
        arguments.push_back(c.Name);
      }
      Check(host, arguments);
      for (const auto& c : cases) EXPECT_EQ(NoteOf(host.Output, c.Name), c.Note) << c.Name;
    }
  }
}

// In the text report the note follows the program's name in brackets on the same row; the CSV
// report has a column for it.
TEST(Notes, TheTextTableMarksTheRow) {
  tFakeHost host;
  host.Add("stack.prg", Prg(0x0100, {0x60}));
  Check(host, {"stack.prg"});
  EXPECT_NE(host.Output.find("  stack.prg [note: loads at $0100, below $0200]\n"), std::string::npos) << host.Output;
}

// Two bytes are the least a program file can have. An empty or one-byte file is an error with the
// load column left blank, while two.prg loads at 2049 with nothing behind the address and gets the
// verdict "none".
TEST(Notes, ProgramFilesTooShortForALoadAddressAreErrors) {
  tFakeHost host;
  host.Add("empty.prg", {});
  host.Add("one.prg", {0x01});
  host.Add("two.prg", {0x01, 0x08});
  EXPECT_EQ(Check(host, {"--format=csv", "empty.prg", "one.prg", "two.prg"}), ExitTrouble);
  EXPECT_NE(host.Output.find("\r\nempty.prg,,prg,PRG,,0,0,0,0,0,0,error,too short to hold a load address,"),
            std::string::npos)
      << host.Output;
  EXPECT_NE(host.Output.find("\r\none.prg,,prg,PRG,,1,0,0,0,0,0,error,too short to hold a load address,"),
            std::string::npos);
  EXPECT_NE(host.Output.find("\r\ntwo.prg,,prg,PRG,2049,2,0,0,0,0,0,none,"), std::string::npos);
  // Standard input is a program file too.
  tFakeHost input;
  // No input was given to this host, so standard input is empty and is reported under the name
  // "-".
  EXPECT_EQ(Check(input, {"--format=csv", "-"}), ExitTrouble);
  EXPECT_NE(input.Output.find("\r\n-,,prg,PRG,,0,0,0,0,0,0,error,too short to hold a load address,"),
            std::string::npos);
}

// An explicit --color=always or --color=never outweighs both the terminal and NO_COLOR; without
// one of them, colour needs a terminal and no NO_COLOR value.
TEST(Colour, OnATerminalUnlessNoColorOrAskedOtherwise) {
  const struct {
    std::vector<std::string> Options;
    bool Terminal;
    // nullopt leaves the variable unset, which has to be told apart from a variable set to the
    // empty string.
    std::optional<std::string> NoColor;
    bool Coloured;
  } cases[] = {
      {{}, true, std::nullopt, true},
      {{}, false, std::nullopt, false},
      {{}, true, "1", false},
      {{}, true, "", true},  // set but empty: as if unset
      {{"--color=always"}, false, "1", true},
      {{"--color=never"}, true, std::nullopt, false},
      {{"--color=auto"}, true, std::nullopt, true},
  };
  for (const auto& c : cases) {
    tFakeHost host;
    host.Terminal = c.Terminal;
    if (c.NoColor) host.Variables["NO_COLOR"] = *c.NoColor;
    host.Add("a.prg", Listen);
    std::vector<std::string> arguments = c.Options;
    arguments.insert(arguments.end(), {"--hits", "a.prg"});
    Check(host, arguments);
    const bool coloured = host.Output.find("\033[31mincompatible\033[0m") != std::string::npos;
    EXPECT_EQ(coloured, c.Coloured) << host.Output;
    // Colour changes no column: the table reads the same without it.
    std::string plain = host.Output;
    // Taking the escape codes out must leave the exact columns below, which shows that padding is
    // counted on the visible text and not on the codes.
    for (const std::string code : {"\033[31m", "\033[0m"}) {
      // The search starts again from the front after each erase and ends when no code is left.
      for (std::size_t at; (at = plain.find(code)) != std::string::npos;) plain.erase(at, code.size());
    }
    EXPECT_NE(plain.find("incompatible?                  1          0          0          0          1  a.prg\n"
                         "    OFFSET   ADDRESS  INSTRUCTION  KAVRO         PLACE       NAME\n"
                         "    $0002    $0801    JSR $FFB1    incompatible  not traced  LISTEN\n"),
              std::string::npos)
        << plain;
    // Colour is for the text report only.
    tFakeHost csv = host;
    // The copy keeps the files, the terminal and NO_COLOR of the case; clearing the output leaves
    // just the CSV report to search for escapes.
    csv.Output.clear();
    Check(csv, {"--color=always", "--format=csv", "a.prg"});
    EXPECT_EQ(csv.Output.find('\033'), std::string::npos);
  }
}

// Covers the whole path of a saved program: which programs are saved, under what name, and whether
// the bytes written give the same counts when scanned again.
TEST(SaveUnpacked, EachUnpackedProgramAsAProgramFile) {
  tFakeHost host;
  tDiskBuilder disk(35);
  // The packed program takes 38 bytes, so a chain of one sector holds it.
  disk.WriteChain(PackedListen, {{1, 0}});
  disk.Entry(0, 0x82, "../../ESCAPE", 1, 0);  // a hostile name: it stays inside the folder
  host.Add("in/disk.d64", disk.Image);
  host.Add("in/packed.prg", PackedListen);
  host.Add("in/plain.prg", Listen);  // not packed: nothing saved
  host.Add("out/packed.prg_x", {});  // not in the way
  host.Add("out/packed.prg.prg", {0x42});  // in the way: never written over
  // --show=none hides the rows of these incompatible programs, yet they are still saved and still
  // decide the exit status.
  EXPECT_EQ(Check(host, {"--save-unpacked=out", "--show=none", "in"}), ExitIncompatible);
  // The name is the file's own, extension included, with .prg added. packed.prg.prg is taken, so
  // the number goes in before the last extension: packed.prg-2.prg.
  EXPECT_EQ(host.Written, (std::vector<std::string>{"out/disk.d64_ESCAPE.prg", "out/packed.prg-2.prg"}));
  EXPECT_EQ(host.Nodes["out/packed.prg.prg"].Bytes, tBytes{0x42});
  // The file saved is the program checked: scanned as a file, it gives
  // the unpacked program's counts, which the report's top level shows.
  for (const std::string& saved : host.Written) {
    const tBytes& bytes = host.Nodes[saved].Bytes;
    // The first two bytes are the load address, low byte first. It is $2000, where the copy loop
    // put the program, and not the $0801 of the packed file.
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), 0x2000);
    kavroscan::testing::tFakePlatform platform;
    platform.File = bytes;
    EXPECT_EQ(kavroscan::testing::RunProgram(platform, {platform.FileName}), 0);
    std::vector<std::uint64_t> counts;
    std::istringstream lines(platform.Output);
    for (std::string line; std::getline(lines, line);) {
      if (const std::size_t colon = line.find(": "); colon != std::string::npos) {
        // Takes the number after the first ": " of a line and passes over lines without one.
        // std::stoull throws if words stand there, which fails the test.
        counts.push_back(std::stoull(line.substr(colon + 2)));
      }
    }
    // One incompatible call, JSR LISTEN, and one zero-page address, $BA.
    EXPECT_EQ(counts, (std::vector<std::uint64_t>{1, 0, 0, 0, 1})) << platform.Output;
  }
  EXPECT_EQ(host.Errors, "");
}

// Programs of one name are numbered on: each costs one try, however many
// there are, past the files that were there before.
TEST(SaveUnpacked, ProgramsOfOneNameCostOneTryEach) {
  // Were the numbering to start over for each program, the i-th would need i + 2 tries, over a
  // million for the 1500; carrying on from the last number keeps it to one each.
  tFakeHost host;
  constexpr int Programs = 1500;
  for (int i = 0; i < Programs; ++i) host.Add("in/" + std::to_string(i) + "/packed.prg", PackedListen);
  host.Add("out/packed.prg.prg", {0x42});
  host.Add("out/packed.prg-2.prg", {0x42});
  EXPECT_EQ(Check(host, {"-q", "--show=none", "--save-unpacked=out", "in"}), ExitIncompatible);
  // An assertion, because front() and back() below must not be called on an empty list.
  ASSERT_EQ(host.Written.size(), std::size_t{Programs});
  EXPECT_EQ(host.Written.front(), "out/packed.prg-3.prg");
  EXPECT_EQ(host.Written.back(), "out/packed.prg-" + std::to_string(Programs + 2) + ".prg");
  // 1500 files written and two tries lost on the names already there: 1502, which is also the
  // number in the last name.
  EXPECT_EQ(host.WriteTries, std::size_t{Programs + 2});
  EXPECT_EQ(host.Errors, "");
}

// Two failures at different times: a write that fails after the program was checked, and a folder
// that cannot be used from the start.
TEST(SaveUnpacked, FailuresAreReportedAndFailTheRun) {
  tFakeHost host;
  host.Add("packed.prg", PackedListen);
  host.WriteFileError = ENOSPC;
  EXPECT_EQ(Check(host, {"-q", "--save-unpacked=out", "packed.prg"}), ExitTrouble);
  EXPECT_EQ(host.Errors, "kavrocheck: packed.prg: cannot save the unpacked program in out: No space left on device\n");

  tFakeHost blocked;
  blocked.Add("packed.prg", PackedListen);
  blocked.Add("out", {0x00});  // a file where the folder should be
  // The folder is found unusable before anything is reported, so the output stays empty even
  // without -q.
  EXPECT_EQ(Check(blocked, {"--save-unpacked=out", "packed.prg"}), ExitTrouble);
  EXPECT_EQ(blocked.Errors, "kavrocheck: cannot save in the folder out: Not a directory\n");
  EXPECT_EQ(blocked.Output, "");
}

TEST(SaveUnpacked, NamesAreOnePlainFileName) {
  // Entry holds the names inside the container, joined to the file name by "_". Folder parts go,
  // at "/" and "\" alike, and control characters, non-ASCII bytes and those not allowed in Windows
  // names become "_", one for each byte. Device names such as CON or LPT1 get a "_" in front, even
  // with blanks before the extension; console.prg is no device name. The result is cut at 100
  // characters.
  const struct {
    std::string File;
    std::vector<std::string> Entry;
    std::string Name;
  } cases[] = {
      {"games/x.d64", {"GAME"}, "x.d64_GAME"},
      {"-", {}, "stdin"},
      {"a\\b.prg", {}, "b.prg"},
      {"..", {}, "program"},
      {"x.zip", {"dir/../../etc/passwd"}, "x.zip_passwd"},
      {"CON.prg", {}, "_CON.prg"},
      {"lpt1", {}, "_lpt1"},
      {"con .prg", {}, "_con .prg"},
      {"aux  .d64", {"GAME"}, "_aux  .d64_GAME"},
      {"console.prg", {}, "console.prg"},
      {"t\x01\xC3\xA9.prg", {"A:B*C?"}, "t___.prg_A_B_C_"},
      {std::string(300, 'n'), {}, std::string(100, 'n')},
  };
  for (const auto& c : cases) {
    // The name depends on File and Entry alone here; the rest of the report keeps its defaults.
    tProgramReport report;
    report.File = c.File;
    report.Entry = c.Entry;
    EXPECT_EQ(SavedName(report), c.Name) << c.File;
  }
}

// The CHRIN vector lies at $0324 and $0325, low byte first, so a store to $0325 changes its high
// byte.
TEST(Messages, ReferenceNamesSpelledRight) {
  tFakeHost host;
  host.Add("v.prg", Prg(0x0801, {0x8D, 0x25, 0x03}));  // STA $0325
  Check(host, {"--hits", "v.prg"});
  EXPECT_NE(host.Output.find("CHRIN vector high"), std::string::npos) << host.Output;
}

// Ties the help text to the table of kinds: a new extension in AllKinds() fails here until the
// help names it.
TEST(Messages, HelpNamesEveryKindAndArchive) {
  for (const tKindInfo& kind : AllKinds()) {
    for (const std::string_view extension : kind.Extensions) {
      // Empty extensions and those with a "#" are left out, as the help need not spell them
      // literally.
      if (extension.empty() || extension.find('#') != std::string_view::npos) continue;
      EXPECT_NE(std::string_view(HelpText()).find("." + std::string(extension)), std::string_view::npos) << extension;
    }
  }
  EXPECT_NE(std::string_view(HelpText()).find("--show="), std::string_view::npos);
  EXPECT_EQ(std::string_view(HelpText()).find("--only"), std::string_view::npos);
}

}  // namespace
}  // namespace kavrocheck
