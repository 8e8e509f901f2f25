// The promise kavrocheck makes: for every program it checks, its five
// counts and its hit list are exactly what kavroscan prints for that
// program's bytes saved as a file.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

#include "checker/DecodeTable.h"
#include "checker/HitCatalogue.h"
#include "checker/ScanPaths.h"
#include "kavrocheck/Builders.h"
#include "support/FakeSystem.h"
#include "engine/check/CheckFile.h"
#include "kavrocheck/Walk.h"
#include "engine/reports/ReportWriter.h"
#include "support/RunHelpers.h"

namespace kavrocheck {
using namespace engine;
using namespace checker;
namespace {

using namespace testing;
using checker::tCheckMode;

// Random bytes rich in listed instructions of every kind, and in near misses.
tBytes DenseProgram(std::uint16_t load, std::size_t size, unsigned seed) {
  // A fixed seed gives the same bytes on every run, so a disagreement can be repeated.
  std::mt19937 random(seed);
  tBytes body(size);
  for (auto& byte : body) byte = static_cast<std::uint8_t>(random());
  // Steps of 3 to 11 bytes keep the planted instructions from overlapping and leave up to 8 random
  // bytes between them. The bound leaves room for three bytes at each place.
  for (std::size_t i = 0; i + 3 <= size; i += 3 + random() % 9) {
    const checker::tOpcode& row = checker::DecodeTable[random() % std::size(checker::DecodeTable)];
    const auto table = checker::TableFor(row.Lookup);
    // The address comes from the table this opcode is looked up in. About one in four is raised by
    // one, which mostly gives an address just beside a listed one.
    const auto address = static_cast<std::uint16_t>(table[random() % table.size()].Address + (random() % 4 == 0 ? 1 : 0));
    body[i] = row.Opcode;
    body[i + 1] = static_cast<std::uint8_t>(address);
    // A zero-page instruction has a single operand byte, so the byte after it stays random.
    if (row.Lookup != checker::tLookup::ZeroPage) body[i + 2] = static_cast<std::uint8_t>(address >> 8);
  }
  return Prg(load, body);
}

// The common form in which both programs' results are compared. Kavroscan fills it from printed
// text, FromReport from a report; both must add the counts in the same order, since they are
// compared by position.
struct tScanned {
  std::vector<std::string> Lines;
  std::vector<std::uint64_t> Counts;  // in the summary's order
};

// kavroscan's own run on the bytes as a file.
tScanned Kavroscan(const tBytes& bytes, tCheckMode mode) {
  kavroscan::testing::tFakePlatform platform;
  platform.File = bytes;
  std::vector<std::string_view> arguments = {platform.FileName};
  // Each switch limits the run to the other group: /i when compatible calls are not wanted, /c
  // when incompatible ones are not.
  if (!mode.CheckCompatible) arguments.push_back("/i");
  if (!mode.CheckIncompatible) arguments.push_back("/c");
  EXPECT_EQ(kavroscan::testing::RunProgram(platform, arguments), 0);
  tScanned scanned;
  std::istringstream lines(platform.Output);
  for (std::string line; std::getline(lines, line);) {
    // getline splits at the line feed, so the carriage return before it would stay and make equal
    // lines differ.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Hit lines begin with their offset in hex; the summary's lines are known by a colon and a
    // blank before the number.
    if (line.rfind("$", 0) == 0) scanned.Lines.push_back(line);
    if (const std::size_t colon = line.find(": "); colon != std::string::npos) {
      scanned.Counts.push_back(std::stoull(line.substr(colon + 2)));
    }
  }
  return scanned;
}

// The same from kavrocheck's report, as kavroscan would print it (with the
// reference tables' names as they are: kavrocheck corrects their spelling).
tScanned FromReport(const tProgramReport& report, tCheckMode mode) {
  tScanned scanned;
  for (const tFoundHit& found : report.Hits) {
    const tHitFacts facts = FactsOf(found.Hit());
    // The blanks before the semicolon are part of the comparison: five after a zero-page operand,
    // three after the others.
    scanned.Lines.push_back(OffsetText(found.Offset()) + "  " + std::string(facts.Mnemonic) + " " + OperandText(facts) +
                            (facts.ZeroPage ? "     ;" : "   ;") + std::string(checker::NameOf(found.Hit())));
  }
  using namespace kavroscan;
  // A group the mode leaves out is not in kavroscan's summary, so its counters must be left out
  // here as well.
  if (mode.CheckIncompatible) {
    scanned.Counts.push_back(report.Counters[IncompatibleCalls]);
    scanned.Counts.push_back(report.Counters[IncompatibleAddresses]);
  }
  if (mode.CheckCompatible) {
    for (tCounter c : {CompatibleCalls, CompatibleAddresses, ZeroPageHits}) scanned.Counts.push_back(report.Counters[c]);
  }
  return scanned;
}

TEST(Guarantee, EveryKindAgreesWithKavroscan) {
  tFakeHost host;
  std::map<std::string, tBytes> expected;  // location: program bytes

  // With its load address this is 70002 bytes, more than 64 KiB, so offsets need more than four
  // hex digits.
  const tBytes plain = DenseProgram(0x0801, 70000, 1);
  host.Add("c/plain.prg", plain).ReadPiece = 333;  // streamed in odd pieces
  expected["c/plain.prg"] = plain;

  // A JSR whose bytes a sector link splits, and one split after its opcode.
  tDiskBuilder disk(35);
  tBytes split = DenseProgram(0x0801, 700, 2);
  // The first sector holds bytes 0 to 253 and the second 254 to 507. The JSR $FFD8 at 253 thus has
  // its opcode in one sector and its address in the next, and the STA $0326 at 506 has its high
  // byte in the third.
  split[253] = 0x20, split[254] = 0xD8, split[255] = 0xFF;
  split[506] = 0x8D, split[507] = 0x26, split[508] = 0x03;
  disk.WriteChain(split, {{17, 20}, {17, 0}, {3, 5}});
  const tBytes second = DenseProgram(0xC000, 2000, 3);
  std::vector<std::pair<unsigned, unsigned>> sectors;
  for (unsigned s = 0; s < 8; ++s) sectors.push_back({20, s});  // 2002 bytes: eight sectors
  disk.WriteChain(second, sectors);
  disk.Entry(0, 0x82, "SPLIT", 17, 20);
  disk.Entry(1, 0x82, "SECOND", 20, 0);
  host.Add("c/disk.d64", disk.Image);
  expected["c/disk.d64: SPLIT"] = split;
  expected["c/disk.d64: SECOND"] = second;

  const tBytes lynxOne = DenseProgram(0x0801, 1000, 4), lynxTwo = DenseProgram(0x1000, 300, 5);
  host.Add("c/l.lnx", Lynx({{"ONE", lynxOne}, {"TWO", lynxTwo}}));
  expected["c/l.lnx: ONE"] = lynxOne;
  expected["c/l.lnx: TWO"] = lynxTwo;

  const tBytes pc64 = DenseProgram(0x0801, 900, 6);
  host.Add("c/p.p00", P00("PC", pc64));
  expected["c/p.p00: PC"] = pc64;

  const tBytes tapeData = DenseProgram(0x0801, 1200, 7);
  tBytes tape = T64({{1, 0x0801, 0xC3C6, 96, "TAPE"}}, 1);
  // The two load address bytes are left out of the image, and the expected bytes include them: the
  // reader has to restore them from the entry's start address.
  tape.insert(tape.end(), tapeData.begin() + 2, tapeData.end());
  host.Add("c/t.t64", tape);
  expected["c/t.t64: TAPE"] = tapeData;

  const tBytes rom = DenseProgram(0x8000, 8192, 8);
  host.Add("c/r.crt", Crt({{0, 3, 0x8000, tBytes(rom.begin() + 2, rom.end())}}));
  expected["c/r.crt: bank 3 $8000"] = rom;

  for (const tCheckMode mode : {tCheckMode{true, true}, tCheckMode{true, false}, tCheckMode{false, true}}) {
    for (checker::tScanPath path : checker::AllScanPaths) {
      // A path this processor cannot run is passed over.
      if (!checker::ScanPathAvailable(path)) continue;
      checker::UseScanPath(path);
      // A new state for each mode and path, shared by all files of that pass, so a file must not
      // be affected by what the one before it left there.
      tWorkerState state;
      std::vector<tProgramReport> reports;
      for (const tWorkItem& item : CollectWork(host, {"c"})) {
        for (tProgramReport& report : CheckFile(host, item, {mode, true}, state)) reports.push_back(report);
      }
      ASSERT_EQ(reports.size(), expected.size());
      for (std::size_t i = 0; i < reports.size(); ++i) {
        const std::string location = Location(reports[i]);
        SCOPED_TRACE(location);
        // This must come before the lookup below, as operator[] would add an empty entry for an
        // unknown location and bytes[0] would then read past its end.
        ASSERT_EQ(expected.count(location), 1u);
        const tBytes& bytes = expected[location];
        EXPECT_EQ(reports[i].Error, "");
        EXPECT_EQ(reports[i].Size, bytes.size());
        EXPECT_EQ(reports[i].Load, bytes[0] | (bytes[1] << 8));
        const tScanned want = Kavroscan(bytes, mode), got = FromReport(reports[i], mode);
        // Without this, two empty lists would agree and prove nothing.
        EXPECT_FALSE(want.Lines.empty());
        EXPECT_EQ(got.Lines, want.Lines);
        EXPECT_EQ(got.Counts, want.Counts);
      }
    }
  }
  // The chosen path outlives the test, so the best one is set again for the tests that run after
  // it.
  checker::UseScanPath(checker::BestScanPath());
}

}  // namespace
}  // namespace kavrocheck
