// Collections from strangers: files that change under the walk, devices,
// folders that cannot be read. None of them may stall the run or be passed
// over in silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "kavrocheck/Builders.h"
#include "kavrocheck/cli/Options.h"
#include "kavrocheck/cli/RunKavrocheck.h"
#include "engine/model/Nesting.h"
#include "support/Csv.h"
#include "support/FakeSystem.h"

namespace kavrocheck {
using namespace engine;
using namespace os;
namespace {

using namespace testing;

const tBytes Load = Prg(0x0801, {0x20, 0xD5, 0xFF, 0x00});  // JSR LOAD

int Check(tFakeHost& host, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "--format=csv");
  return RunKavrocheck(arguments, host);
}

TEST(Hostile, WalkedFilesOpenWithoutWaitingAndOnlyRegularFilesAreChecked) {
  tFakeHost host;
  host.Add("top/a.prg", Load);
  host.Add("top/fifo.prg", Load).OpensAs = tOpenedType::Stream;  // became a FIFO after the listing
  host.Add("top/gone.prg", Load).OpenError = ENOENT;             // deleted after the listing
  host.Add("named.prg", Load);
  EXPECT_EQ(Check(host, {"top", "named.prg"}), ExitClean);
  EXPECT_TRUE(host.Nodes["top/a.prg"].OpenedWithoutBlocking);
  EXPECT_FALSE(host.Nodes["named.prg"].OpenedWithoutBlocking);  // a named FIFO is read as a stream
  EXPECT_EQ(host.Errors,
            "kavrocheck: top/fifo.prg: skipped: no longer a regular file\n"
            "kavrocheck: top/gone.prg: skipped: gone since its folder was listed\n");
  EXPECT_EQ(host.Output.find("fifo.prg"), std::string::npos);
  EXPECT_NE(host.Output.find("\r\ntop/a.prg,"), std::string::npos);
  EXPECT_NE(host.Output.find("\r\nnamed.prg,"), std::string::npos);
}

// A Zip-Code set is one row however it is given: read from the first of
// its parts that is there, walked or named; a part beside the file named
// is opened without waiting, so that a FIFO there is an error row, not a
// run that never ends.
TEST(Hostile, AZipCodeSetIsOneRowAndItsPartsNeverWait) {
  const tBytes part = {0x00, 0x04, 'a', 'b'};
  tFakeHost host;
  for (const char* name : {"walked/2!game", "walked/3!game", "walked/4!game", "named/3!game", "named/4!game"}) {
    host.Add(name, part);
  }
  host.Add("fifo/1!game", part);
  host.Add("fifo/2!game").Type = tPathType::Other;
  EXPECT_EQ(Check(host, {"walked", "named/3!game", "named/4!game", "fifo/1!game"}), ExitTrouble);
  const tCsv csv(host.Output);
  ASSERT_EQ(csv.Rows.size(), 3u) << host.Output;
  EXPECT_EQ(csv.At(0, "file"), "walked/2!game");
  EXPECT_EQ(csv.At(0, "error").rfind("part 1 (tracks 1-8) is missing", 0), 0u) << csv.At(0, "error");
  EXPECT_EQ(csv.At(1, "file"), "named/3!game");
  EXPECT_EQ(csv.At(2, "file"), "fifo/1!game");
  EXPECT_EQ(csv.At(2, "error"), "fifo/2!game: not a regular file");
  EXPECT_TRUE(host.Nodes["fifo/2!game"].OpenedWithoutBlocking);
  EXPECT_FALSE(host.Nodes["fifo/1!game"].OpenedWithoutBlocking);
}

// A walked set whose first part is a FIFO or a folder is an error row for
// that part; its other parts are counted, and named when skipped files are.
TEST(Hostile, AZipCodeSetWhoseFirstPartIsNoFileIsItsErrorRow) {
  const tBytes part = {0x00, 0x04, 'a', 'b'};
  tFakeHost host;
  host.Add("top/1!fifo").Type = tPathType::Other;
  host.Add("top/2!fifo", part);
  host.Add("top/3!fifo", part);
  host.Add("top/1!tree").Type = tPathType::Folder;
  host.Add("top/2!tree", part);
  EXPECT_EQ(Check(host, {"--list-skipped", "top"}), ExitTrouble);
  const tCsv csv(host.Output);
  ASSERT_EQ(csv.Rows.size(), 2u) << host.Output;
  for (const std::size_t row : {std::size_t{0}, std::size_t{1}}) {
    EXPECT_EQ(csv.At(row, "error"), "not a regular file: the first part of a Zip-Code set");
  }
  EXPECT_EQ(csv.At(0, "file"), "top/1!fifo");
  EXPECT_EQ(csv.At(1, "file"), "top/1!tree");
  for (const char* skipped : {"top/2!fifo", "top/3!fifo", "top/2!tree"}) {
    EXPECT_NE(host.Errors.find(std::string("kavrocheck: ") + skipped + ": skipped: part of a Zip-Code set that is not read\n"),
              std::string::npos)
        << host.Errors;
  }
}

TEST(Hostile, DevicesAreErrorRowsNeverRead) {
  tFakeHost host;
  host.Add("/dev/zero").Type = tPathType::CharacterDevice;
  host.Nodes["/dev/zero"].OpenError = EIO;  // it would show if the device were opened
  host.Add("/dev/sda").Type = tPathType::BlockDevice;
  host.Add("swapped.prg", Load).OpensAs = tOpenedType::CharacterDevice;  // a device took its place
  EXPECT_EQ(Check(host, {"/dev/zero", "/dev/sda", "swapped.prg"}), ExitTrouble);
  EXPECT_NE(host.Output.find("\r\n/dev/zero,,prg,PRG,,0,0,0,0,0,0,error,not a file: character device,"),
            std::string::npos)
      << host.Output;
  EXPECT_NE(host.Output.find("\r\n/dev/sda,,prg,PRG,,0,0,0,0,0,0,error,not a file: block device,"), std::string::npos);
  EXPECT_NE(host.Output.find("\r\nswapped.prg,,prg,PRG,,0,0,0,0,0,0,error,not a file: character device,"),
            std::string::npos);
}

TEST(Hostile, UnreadableFoldersAndEntriesAreErrorsNotSkips) {
  tFakeHost host;
  host.Add("top/ok.prg", Load);
  host.Add("top/locked/x.prg", Load);
  host.Nodes["top/locked"].StatError = EACCES;  // no search permission in top
  host.Add("top/closed/y.prg", Load);
  host.Nodes["top/closed"].ListError = EACCES;  // no read permission
  EXPECT_EQ(Check(host, {"top"}), ExitTrouble);
  EXPECT_NE(host.Output.find("\r\ntop/locked,,prg,PRG,,0,0,0,0,0,0,error,cannot read: Permission denied,"),
            std::string::npos)
      << host.Output;
  EXPECT_NE(host.Output.find("\r\ntop/closed,,prg,PRG,,0,0,0,0,0,0,error,cannot read the folder: Permission denied,"),
            std::string::npos);
  EXPECT_NE(host.Output.find("\r\ntop/ok.prg,"), std::string::npos);
}

// "10 SYS2061", then INC $FB / JMP $080D: a counter loop that runs until
// its cycles are spent.
const tBytes CounterLoop = {0x0B, 0x08, 0x0A, 0x00, 0x9E, '2', '0', '6', '1', 0x00, 0x00, 0x00,
                            0xE6, 0xFB, 0x4C, 0x0D, 0x08};

TEST(Hostile, OneFileSharesOneUnpackBudgetWhateverNestsItsPrograms) {
  tBytes tape;
  std::vector<tTapeEntry> entries;
  for (int i = 0; i < 5; ++i) {
    entries.push_back({1, 0x0801, static_cast<std::uint16_t>(0x0801 + CounterLoop.size()), 64 + 32 * 5,
                       "LOOP" + std::to_string(i)});
  }
  tape = T64(entries, 5);
  tape.insert(tape.end(), CounterLoop.begin(), CounterLoop.end());  // one body that every entry shares
  for (const unsigned jobs : {1u, 4u}) {
    tFakeHost host;
    host.Add("loops.t64", tape);
    host.Add("other.prg", Prg(0x0801, CounterLoop));  // a file of its own: a budget of its own
    EXPECT_EQ(Check(host, {"-j", std::to_string(jobs), "--unpack-cycles=1000", "--total-unpack-cycles=2500",
                           "--no-trace", "loops.t64", "other.prg"}),
              ExitClean);
    const auto note = [&](const std::string& file, const std::string& entry = "") {
      const tCsv csv(host.Output);
      return csv.At(csv.RowOf(file, entry), "unpack_note");
    };
    EXPECT_EQ(note("loops.t64", "LOOP0"), "1000 cycles without a hand-over");
    EXPECT_EQ(note("loops.t64", "LOOP1"), "1000 cycles without a hand-over");
    EXPECT_EQ(note("loops.t64", "LOOP2"), "the file's unpack budget is spent");  // 500 cycles left: cut short
    EXPECT_EQ(note("loops.t64", "LOOP4"), "the file's unpack budget is spent");
    EXPECT_EQ(note("other.prg"), "1000 cycles without a hand-over");
    // Tracing runs each program too, and spends from the same budget:
    // after LOOP0's unpacking and trace, LOOP1 finds too little left.
    host.Output.clear();
    Check(host, {"-j", std::to_string(jobs), "--unpack-cycles=1000", "--total-unpack-cycles=2500",
                 "--trace-cycles=600", "loops.t64"});
    EXPECT_EQ(note("loops.t64", "LOOP0"), "1000 cycles without a hand-over");
    EXPECT_EQ(note("loops.t64", "LOOP1"), "the file's unpack budget is spent");
  }
}

// Static tracing pays for every instruction it visits from the file's one
// budget: a tape of programs that are long runs of code traces the first
// of them whole, then one in part, then none, and says so, at every -j.
TEST(Hostile, StaticTracingSpendsTheFilesBudget) {
  // "10 SYS2061", 4,000 NOPs (8,000 cycles), STA $0318, RTS.
  tBytes sled = {0x0B, 0x08, 0x0A, 0x00, 0x9E, '2', '0', '6', '1', 0x00, 0x00, 0x00};
  sled.insert(sled.end(), 4000, 0xEA);
  sled.insert(sled.end(), {0x8D, 0x18, 0x03, 0x60});
  constexpr int Programs = 6;
  std::vector<tTapeEntry> entries;
  for (int i = 0; i < Programs; ++i) {
    entries.push_back({1, 0x0801, static_cast<std::uint16_t>(0x0801 + sled.size()), 64 + 32 * Programs,
                       "SLED" + std::to_string(i)});
  }
  tBytes tape = T64(entries, Programs);
  tape.insert(tape.end(), sled.begin(), sled.end());
  std::string one;
  for (const char* jobs : {"1", "8"}) {
    tFakeHost host;
    host.Add("sleds.t64", tape);
    EXPECT_EQ(Check(host, {"-j", jobs, "--hits", "--no-unpack", "--trace-cycles=0", "--total-unpack-cycles=20000",
                           "sleds.t64"}),
              ExitClean);
    const tCsv csv(host.Output);
    const auto at = [&](int program, const char* column) {
      return csv.At(csv.RowOf("sleds.t64", "SLED" + std::to_string(program)), column);
    };
    for (const int whole : {0, 1}) {
      EXPECT_EQ(at(whole, "place"), "code");
      EXPECT_EQ(at(whole, "note"), "");
    }
    for (const int cut : {2, 3, 5}) EXPECT_EQ(at(cut, "place"), "not traced") << cut;
    EXPECT_EQ(at(2, "note"), "traced in part: the file's unpack budget is spent");
    EXPECT_EQ(at(3, "note"), "not traced: the file's unpack budget is spent");
    EXPECT_NE(at(2, "code_share"), "");  // the part traced
    EXPECT_EQ(at(3, "code_share"), "");   // none
    if (one.empty()) one = host.Output;
    EXPECT_EQ(host.Output, one) << jobs;
  }
}

// One memory budget for the run: a file whose rows alone need more is
// checked as far as they fit, then one error row stands for the rest;
// files beside it wait for room and are checked whole. The same rows at
// every -j, with the hits kept or not.
TEST(Hostile, AFileThatNeedsMoreThanTheMemoryIsCutAndTheRunGoesOn) {
  constexpr int Programs = 3000;
  std::vector<tTapeEntry> entries;
  for (int i = 0; i < Programs; ++i) {
    entries.push_back({1, 0x0801, static_cast<std::uint16_t>(0x0801 + 4), 64 + 32 * Programs,
                       "P" + std::to_string(i)});
  }
  const auto tapeOf = [&](std::size_t programs) {
    std::vector<tTapeEntry> some(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(programs));
    for (tTapeEntry& entry : some) entry.Offset = static_cast<std::uint32_t>(64 + 32 * programs);
    tBytes tape = T64(some, static_cast<std::uint16_t>(programs));
    tape.insert(tape.end(), Load.begin() + 2, Load.end());  // each JSR LOAD
    return tape;
  };
  const tBytes tape = tapeOf(Programs), small = tapeOf(400);
  for (const char* hits : {"--hits", "--no-trace"}) {
    std::string one;
    for (const char* jobs : {"1", "8"}) {
      tFakeHost host;
      host.Add("big.t64", tape);
      for (int i = 0; i < 12; ++i) host.Add("small" + std::to_string(10 + i) + ".t64", small);
      host.Add("after.prg", Load);
      EXPECT_EQ(Check(host, {"-j", jobs, "--memory=1", hits, "big.t64", "small10.t64", "small11.t64", "small12.t64",
                             "small13.t64", "small14.t64", "small15.t64", "small16.t64", "small17.t64", "small18.t64",
                             "small19.t64", "small20.t64", "small21.t64", "after.prg"}),
                ExitTrouble);
      const tCsv csv(host.Output);
      std::size_t big = 0;
      for (std::size_t row = 0; row < csv.Rows.size(); ++row) {
        if (csv.At(row, "file") == "big.t64") ++big;
      }
      EXPECT_GT(big, 100u) << hits;
      EXPECT_LT(big, std::size_t{Programs}) << hits;
      const std::size_t cut = csv.RowOf("big.t64", "");
      EXPECT_EQ(csv.At(cut, "error"), "needs more than 1 MiB: not checked");
      EXPECT_EQ(cut, big - 1);  // the last of the file's rows
      EXPECT_EQ(host.Errors, "kavrocheck: big.t64: needs more than 1 MiB: not checked\n");
      EXPECT_NE(csv.RowOf("small21.t64", "P399"), csv.Rows.size());
      EXPECT_EQ(csv.At(csv.RowOf("after.prg"), "verdict"), "compatible");
      if (one.empty()) one = host.Output;
      EXPECT_EQ(host.Output, one) << hits << " -j " << jobs;
    }
  }
}

TEST(Hostile, AContainerGivesAtMostMostProgramsAndSaysHowManyWereLeft) {
  std::vector<tLynxEntry> entries(MostPrograms + 3, tLynxEntry{"E", {}});  // empty: directory lines only
  tFakeHost host;
  host.Add("many.lnx", Lynx(entries));
  EXPECT_EQ(Check(host, {"many.lnx"}), ExitTrouble);
  EXPECT_EQ(std::count(host.Output.begin(), host.Output.end(), '\n'), 1 + 100'000 + 1) << host.Output.substr(0, 600);
  EXPECT_NE(host.Output.find("\r\nmany.lnx,E,lnx,PRG,,0,"), std::string::npos);
  EXPECT_NE(host.Output.find(",error,\"more than 100,000 programs: 3 not checked\","), std::string::npos);
}

TEST(Hostile, MemoryThatCannotBeHadIsAnErrorRowAndTheRunGoesOn) {
  for (const unsigned jobs : {1u, 4u}) {
    tFakeHost host;
    host.Add("a.d64", tDiskBuilder(35).Image).OutOfMemory = true;
    host.Add("b.prg", Load).OutOfMemory = true;
    host.Add("c.prg", Load);
    EXPECT_EQ(Check(host, {"-j", std::to_string(jobs), "a.d64", "b.prg", "c.prg"}), ExitTrouble);
    EXPECT_NE(host.Output.find("\r\na.d64,,d64,,,0,0,0,0,0,0,error,out of memory: not checked,"), std::string::npos)
        << host.Output;
    EXPECT_NE(host.Output.find("\r\nb.prg,,prg,PRG,,0,0,0,0,0,0,error,out of memory: not checked,"), std::string::npos);
    EXPECT_NE(host.Output.find("\r\nc.prg,,prg,PRG,2049,"), std::string::npos);
  }
}

}  // namespace
}  // namespace kavrocheck
