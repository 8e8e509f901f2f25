// kavrocheck's whole run against the fake host: the report formats, the
// walk, exit statuses, errors, standard input and the thread count.
#include <gtest/gtest.h>

#include <algorithm>

#include "kavrocheck/Builders.h"
#include "support/Csv.h"
#include "support/FakeSystem.h"
#include "support/Golden.h"
#include "kavrocheck/cli/Options.h"
#include "kavrocheck/cli/RunKavrocheck.h"
#include "engine/reports/CsvReport.h"
#include "engine/reports/JsonReport.h"

namespace kavrocheck {
using namespace engine;
using namespace os;
namespace {

using namespace testing;

// Eight bytes with the load address: one incompatible call and one zero-page address that counts
// as compatible. The incompatible call decides the verdict.
const tBytes Listen = Prg(0x0801, {0x20, 0xB1, 0xFF, 0x85, 0xBA, 0x00});  // JSR LISTEN, STA $BA
// Six bytes with one compatible call, so the verdict is "compatible" and the exit status stays
// ExitClean.
const tBytes Load = Prg(0x0801, {0x20, 0xD5, 0xFF, 0x00});                // JSR LOAD
// NOP, NOP, RTS: a program with no hit at all, for the verdict "none".
const tBytes Nothing = Prg(0x0801, {0xEA, 0xEA, 0x60});

// Takes the host first so that calls read well; the exit status is returned and everything printed
// is left in the host.
int Check(tFakeHost& host, std::vector<std::string> arguments) { return RunKavrocheck(arguments, host); }

// One folder gives a plain program, a sound disk entry and a broken one, so that fields for files,
// entries and errors all get a value somewhere in the output.
TEST(Run, JsonObjectsWithEveryField) {
  tFakeHost host;
  host.Add("x/game.prg", Listen);
  tDiskBuilder disk(35);
  disk.WriteChain(Load, {{1, 0}});
  disk.Entry(0, 0x82, "LOADER", 1, 0);
  // The chain is laid over two sectors so that sector 1/1 carries a real link, to 2/0, for the
  // next step to spoil.
  disk.WriteChain(Listen, {{1, 1}, {2, 0}});
  // The first byte of a sector is the track of the next one. Changing it alone leaves sector 0,
  // hence the 36/0 in the message; this disk has 35 tracks.
  disk.Sector(1, 1)[0] = 36;  // a link past the last track
  disk.Entry(1, 0x81, "BROKEN", 1, 1);
  host.Add("x/disk.d64", disk.Image);
  // The broken entry makes the run end in trouble although Listen and LOADER were checked.
  EXPECT_EQ(Check(host, {"--format=json", "--hits", "x"}), ExitTrouble);
  ExpectGolden("every-field.jsonl", host.Output);
  EXPECT_EQ(host.Errors, "kavrocheck: x/disk.d64: BROKEN: sector link 36/0 lies outside the disk\n");
}

TEST(Run, TextTableHitsAndSummary) {
  tFakeHost host;
  host.Add("a.prg", Listen);
  host.Add("b.prg", Nothing);
  // missing.t64 was not added to the host. It becomes an error row, and the table and summary are
  // still printed.
  EXPECT_EQ(Check(host, {"--hits", "a.prg", "b.prg", "missing.t64"}), ExitTrouble);
  ExpectGolden("text-table.txt", host.Output);
}

// The comma forces quotes around the field, and the quotes within the name are doubled. The
// program has only a compatible call, so the status is ExitClean.
TEST(Run, CsvRowsQuotedAsRfc4180) {
  tFakeHost host;
  host.Add("a, \"b\".prg", Load);
  EXPECT_EQ(Check(host, {"--format=csv", "a, \"b\".prg"}), ExitClean);
  ExpectGolden("rfc4180.csv", host.Output);
}

// Listen has two hits and so two rows. A program without hits still needs a row, with the hit
// columns empty, or it would drop out of the report; so does c.d64, whose 1000 bytes are no disk
// image.
TEST(Run, CsvWithHitsHasARowPerHit) {
  tFakeHost host;
  host.Add("a.prg", Listen);
  host.Add("b.prg", Nothing);
  host.Add("c.d64", tBytes(1000));
  EXPECT_EQ(Check(host, {"--format=csv", "--hits", "a.prg", "b.prg", "c.d64"}), ExitTrouble);
  ExpectGolden("hits.csv", host.Output);
}

// One file whose name could take over a terminal or a spreadsheet, one
// whose name is not UTF-8: each report keeps them harmless, and JSON keeps
// their exact bytes.
TEST(Run, HostileNamesAreShownHarmlessly) {
  // Printed raw, this name would clear the screen and then start a new line that looks like a row
  // of the table.
  const std::string evil = "\x1B[2J\nincompatible 9 9 9 9 9 forged.prg";
  const std::string latin1 = "sch\xF6n.prg";
  // Runs the same four names in one format on a new host and returns the report. The message on
  // standard error is checked here too, as it must show the escape character as \x1B in every
  // format.
  const auto run = [&](const std::string& format) {
    tFakeHost host;
    host.Add(evil, Load);
    host.Add(latin1, Load);
    host.Add("=HYPERLINK(1).prg", Load);
    host.Add("missing\x1B.t64").OpenError = EACCES;
    EXPECT_EQ(Check(host, {"--format=" + format, evil, latin1, "=HYPERLINK(1).prg", "missing\x1B.t64"}),
              ExitTrouble);
    EXPECT_EQ(host.Errors, "kavrocheck: missing\\x1B.t64: cannot open: Permission denied\n");
    return host.Output;
  };
  const std::string text = run("text");
  EXPECT_NE(text.find("  \\x1B[2J\\x0Aincompatible 9 9 9 9 9 forged.prg\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  sch\\xF6n.prg\n"), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1B'), std::string::npos);
  // The summary counts as two, being a blank line and the summary itself. A line feed let through
  // from the first name would make it eight instead of seven.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 4 + 2);  // header, one line each, summary

  // CSV keeps control characters as they are, inside quotes, but a byte that is not UTF-8 is
  // written as \xF6. A leading "=" gets an apostrophe in front, so that a spreadsheet takes the
  // name as text and not as a formula.
  const std::string csv = run("csv");
  EXPECT_NE(csv.find("\r\n\"\x1B[2J\nincompatible"), std::string::npos) << csv;  // quoted, as RFC 4180 has it
  EXPECT_NE(csv.find("\r\nsch\\xF6n.prg,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\r\n\"'=HYPERLINK(1).prg\","), std::string::npos) << csv;

  // JSON has its own escapes for control characters. The name that is not UTF-8 appears as in the
  // text report, with its backslash doubled by JSON, and file_bytes adds the exact bytes in
  // base64: nine bytes, twelve characters. The "=" needs nothing here.
  const std::string json = run("json");
  EXPECT_NE(json.find("{\"file\": \"\\u001b[2J\\u000aincompatible"), std::string::npos) << json;
  EXPECT_NE(json.find("{\"file\": \"sch\\\\xF6n.prg\", "), std::string::npos) << json;
  EXPECT_NE(json.find("\"file_bytes\": \"c2No9m4ucHJn\", \"entry_bytes\": []"), std::string::npos) << json;
  EXPECT_NE(json.find("\"file\": \"=HYPERLINK(1).prg\""), std::string::npos) << json;
}

// A valid UTF-8 name gives null, as the readable field already holds it exactly. One, two and
// three bytes cover the base64 endings with "==", "=" and no padding. The results run together
// because the function appends to out.
TEST(Run, JsonEntryBytesKeepEachNameExactly) {
  std::string out;
  AppendJsonNameBytes(out, "ok");
  AppendJsonNameBytes(out, "\xFF");
  AppendJsonNameBytes(out, "\xFF\xFE");
  AppendJsonNameBytes(out, "\xFF\xFE\xFD");
  EXPECT_EQ(out, "null\"/w==\"\"//4=\"\"//79\"");
}

TEST(Run, JsonStringsStayValid) {
  std::string out;
  // The length is given because the text is treated as plain bytes: eight of them, the last two
  // being one UTF-8 letter that passes unchanged.
  AppendJsonString(out, std::string("a\"\\\n\x01 \xC3\xA9", 8));
  EXPECT_EQ(out, "\"a\\\"\\\\\\u000a\\u0001 \xC3\xA9\"");
  // Not UTF-8: the name as the text report shows it.
  out.clear();
  AppendJsonString(out, std::string("\xC3\xA9 \xFF \xE2\x82\x1B", 8));
  EXPECT_EQ(out, "\"\xC3\xA9 \\\\xFF \\\\xE2\\\\x82\\\\x1B\"");
}

// "10 SYS2061", then code that copies a program (JSR LISTEN, STA $BA, RTS,
// kept with every bit flipped) to $2000 and jumps there: a packed
// incompatible program whose file has no hit of its own.
const tBytes PackedListen = {0x01, 0x08, 0x0B, 0x08, 0x0A, 0x00, 0x9E, '2',  '0',  '6',  '1',  0x00, 0x00,
                             0x00, 0xA2, 0x00, 0xBD, 0x1F, 0x08, 0x49, 0xFF, 0x9D, 0x00, 0x20, 0xE8, 0xE0,
                             0x06, 0xD0, 0xF3, 0x4C, 0x00, 0x20, 0xDF, 0x4E, 0x00, 0x7A, 0x45, 0x9F};
// The same line, then code that calls the KERNAL at once: not packed.
const tBytes PlainSys = {0x01, 0x08, 0x0B, 0x08, 0x0A, 0x00, 0x9E, '2', '0', '6',
                         '1',  0x00, 0x00, 0x00, 0x20, 0xD2, 0xFF, 0x60};

// The loop at $080D reads six bytes from $081F, flips their bits, stores them from $2000 and jumps
// there. That gives the start of 8192 and the size of 8, load address included. The 112 cycles are
// LDX 2, six passes of 18 less 1 for the last branch not taken, and JMP 3.
TEST(Run, PackedProgramsAreCheckedByWhatTheyUnpack) {
  tFakeHost host;
  host.Add("packed.prg", PackedListen);
  host.Add("plain.prg", PlainSys);
  // Hits of the unpacked program count offsets from its own load address, so the first is at 2.
  // code_share is the part of the bytes after the load address reached as code: 6 of 6 once
  // unpacked, and 4 of 16, or 0.25, in plain.prg, whose JSR and RTS follow the BASIC line.
  EXPECT_EQ(Check(host, {"--format=json", "--hits", "packed.prg", "plain.prg"}), ExitIncompatible);
  // The top level is the program checked, the unpacked one; its hits have
  // no offset in the file. The file's own counts are in file_counts.
  EXPECT_EQ(host.Output,
            "{\"file\": \"packed.prg\", \"entry\": [], \"kind\": \"prg\", \"type\": \"PRG\", \"load\": 2049, "
            "\"size\": 38, \"incompatible_calls\": 1, \"incompatible_addresses\": 0, \"compatible_calls\": 0, "
            "\"compatible_addresses\": 0, \"zero_page\": 1, \"verdict\": \"incompatible\", \"error\": null, "
            "\"file_bytes\": null, \"entry_bytes\": [], \"unpacked\": {\"load\": 8192, \"size\": 8, \"start\": 8192, \"stages\": 1, \"cycles\": 112, "
            "\"incompatible_calls\": 1, \"incompatible_addresses\": 0, \"compatible_calls\": 0, "
            "\"compatible_addresses\": 0, \"zero_page\": 1, \"hits\": [{\"offset\": 2, \"address\": 8192, "
            "\"mnemonic\": \"JSR\", \"operand\": 65457, \"name\": \"LISTEN\", \"compatible\": false, \"place\": \"code\"}, "
            "{\"offset\": 5, \"address\": 8195, \"mnemonic\": \"STA\", \"operand\": 186, \"name\": "
            "\"device number\", \"compatible\": true, \"place\": \"code\"}]}, \"unpack_note\": null, \"file_counts\": {\"incompatible_calls\": 0, "
            "\"incompatible_addresses\": 0, \"compatible_calls\": 0, \"compatible_addresses\": 0, \"zero_page\": 0}, "
            "\"checked\": \"unpacked\", \"note\": null, \"confidence\": \"confirmed\", \"code_counts\": "
            "{\"incompatible_calls\": 1, \"incompatible_addresses\": 0, \"compatible_calls\": 0, \"compatible_addresses\": 0, "
            "\"zero_page\": 1}, \"code_share\": 1, "
            "\"hits\": [{\"offset\": null, \"address\": 8192, \"mnemonic\": \"JSR\", "
            "\"operand\": 65457, \"name\": \"LISTEN\", \"compatible\": false, \"place\": \"code\"}, {\"offset\": null, "
            "\"address\": 8195, \"mnemonic\": \"STA\", \"operand\": 186, \"name\": \"device number\", \"compatible\": true, "
            "\"place\": \"code\"}]}\n"
            "{\"file\": \"plain.prg\", \"entry\": [], \"kind\": \"prg\", \"type\": \"PRG\", \"load\": 2049, "
            "\"size\": 18, \"incompatible_calls\": 0, \"incompatible_addresses\": 0, \"compatible_calls\": 0, "
            "\"compatible_addresses\": 0, \"zero_page\": 0, \"verdict\": \"none\", \"error\": null, "
            "\"file_bytes\": null, \"entry_bytes\": [], \"unpacked\": null, \"unpack_note\": \"not packed: called the KERNAL at $080D\", "
            "\"file_counts\": {\"incompatible_calls\": 0, \"incompatible_addresses\": 0, \"compatible_calls\": 0, "
            "\"compatible_addresses\": 0, \"zero_page\": 0}, \"checked\": \"file\", \"note\": null, \"confidence\": null, "
            "\"code_counts\": {\"incompatible_calls\": 0, \"incompatible_addresses\": 0, \"compatible_calls\": 0, "
            "\"compatible_addresses\": 0, \"zero_page\": 0}, \"code_share\": 0.25, \"hits\": []}\n");

  tFakeHost csv;
  csv.Add("packed.prg", PackedListen);
  csv.Add("plain.prg", PlainSys);
  Check(csv, {"--format=csv", "--hits", "packed.prg", "plain.prg"});
  // With --hits the program's columns are repeated on the row of each hit, and only the last six
  // columns differ. The first of those, the offset, is empty because these hits lie in the
  // unpacked program.
  const std::string packedRow =
      "\r\npacked.prg,,prg,PRG,2049,38,1,0,0,0,1,incompatible,,8192,8,8192,1,1,0,0,0,1,,0,0,0,0,0,unpacked,,confirmed,1,0,0,0,1,1";
  EXPECT_NE(csv.Output.find(packedRow + ",,8192,JSR $FFB1,LISTEN,false,code\r\n"), std::string::npos) << csv.Output;
  EXPECT_NE(csv.Output.find(packedRow + ",,8195,STA $BA,device number,true,code\r\n"), std::string::npos) << csv.Output;
  EXPECT_NE(csv.Output.find("\r\nplain.prg,,prg,PRG,2049,18,0,0,0,0,0,none,,,,,,,,,,,"
                            "not packed: called the KERNAL at $080D,0,0,0,0,0,file,,,0,0,0,0,0,0.25,,,,,,\r\n"),
            std::string::npos)
      << csv.Output;

  // The verdict has no question mark, since the hits lie in code that was reached. The offset is
  // shown as "-" for lack of a place in the file.
  tFakeHost text;
  text.Add("packed.prg", PackedListen);
  Check(text, {"--hits", "packed.prg"});
  EXPECT_NE(text.Output.find("incompatible                   1          0          0          0          1  packed.prg "
                             "(unpacked, 1 stage)\n"
                             "    OFFSET   ADDRESS  INSTRUCTION  KAVRO         PLACE       NAME\n"
                             "    -        $2000    JSR $FFB1    incompatible  code        LISTEN\n"),
            std::string::npos)
      << text.Output;

  // Not unpacked, it is the file as it is: no hits, exit 0.
  tFakeHost off;
  off.Add("packed.prg", PackedListen);
  // The packed bytes hide the JSR, so the file's own counts are all zero and the status changes
  // from ExitIncompatible to ExitClean.
  EXPECT_EQ(Check(off, {"--no-unpack", "--format=csv", "packed.prg"}), ExitClean);
  EXPECT_NE(off.Output.find("\r\npacked.prg,,prg,PRG,2049,38,0,0,0,0,0,none,,,,,,,,,,,,0,0,0,0,0,file,,,0,0,0,0,0,"),
            std::string::npos)
      << off.Output;

  // A budget too small for the copy: not packed, and why.
  tFakeHost small;
  // The copy needs 112 cycles; 50 run out in the third of its six passes. The program is then
  // judged by the file as it stands, and the reason goes into the report.
  small.Add("packed.prg", PackedListen);
  EXPECT_EQ(Check(small, {"--unpack-cycles=50", "--format=csv", "packed.prg"}), ExitClean);
  EXPECT_NE(small.Output.find(",50 cycles without a hand-over,"), std::string::npos) << small.Output;
}

// 10 SYS2061, then code.
tBytes WithSys(const tBytes& code) {
  // These twelve bytes fill $0801 to $080C, so the code begins at $080D, which is 2061. A longer
  // or shorter line would need another SYS number, and another link to $080B in front.
  tBytes program = {0x0B, 0x08, 0x0A, 0x00, 0x9E, '2', '0', '6', '1', 0x00, 0x00, 0x00};
  program.insert(program.end(), code.begin(), code.end());
  return Prg(0x0801, program);
}

// Where the hits lie decides how sure each verdict is; the verdicts
// themselves and the exit status stay as the counts make them, unless
// --strict-code is asked for.
TEST(Run, ConfidenceFollowsWhereTheHitsLie) {
  // Places lists the place of each hit in report order, parted by blanks; the cartridge has two.
  // Its entry points come from the CBM80 header, so it needs no SYS line.
  const struct {
    std::string Name;
    tBytes Bytes;
    std::string Confidence, Places, Strict;  // Strict: the verdict with --strict-code
  } cases[] = {
      // JSR LISTEN, RTS
      {"code.prg", WithSys({0x20, 0xB1, 0xFF, 0x60}), "confirmed", "code", "incompatible"},
      // LDA #$20, LDA ($FF),Y, RTS: JSR LISTEN from LDA's second byte
      {"operand.prg", WithSys({0xA9, 0x20, 0xB1, 0xFF, 0x60}), "contradicted", "operand", "none"},
      // RTS, then a table holding JSR LISTEN
      {"data.prg", WithSys({0x60, 0x20, 0xB1, 0xFF}), "unconfirmed", "unreached", "none"},
      // No SYS line: nothing to start from
      {"nosys.prg", Prg(0xC000, {0x20, 0xB1, 0xFF, 0x60}), "unconfirmed", "not traced", "none"},
      // A CBM80 cartridge: cold start at $8009 calls LISTEN; the warm start
      // at $800D runs into STX $BA
      {"cart.crt", Crt({{0, 0, 0x8000, {0x09, 0x80, 0x0D, 0x80, 0xC3, 0xC2, 0xCD, 0x38, 0x30, 0x20, 0xB1, 0xFF,
                                        0x60, 0x86, 0xBA, 0x60}}}),
       "confirmed", "code code", "incompatible"},
  };
  for (const auto& c : cases) {
    // Strict mode counts just the hits in traced code. The three cases whose hit lies elsewhere
    // then change to "none", and the exit status follows the verdict.
    for (const bool strict : {false, true}) {
      tFakeHost host;
      host.Add(c.Name, c.Bytes);
      std::vector<std::string> arguments = {"--format=csv", "--hits", c.Name};
      if (strict) arguments.insert(arguments.begin(), "--strict-code");
      const int status = Check(host, arguments);
      const std::string verdict = strict ? c.Strict : "incompatible";
      EXPECT_EQ(status, verdict == "incompatible" ? ExitIncompatible : ExitClean) << c.Name;
      const tCsv csv(host.Output);
      std::string places;
      for (std::size_t row = 0; row < csv.Rows.size(); ++row) {
        // Rows without a hit have an empty place and add nothing, so the string stays free of
        // stray blanks.
        if (const std::string& place = csv.At(row, "place"); !place.empty()) places += (places.empty() ? "" : " ") + place;
      }
      EXPECT_EQ(places, c.Places) << c.Name << "\n" << host.Output;
      // Stops the test here if there is no row, since the checks below read row 0.
      ASSERT_FALSE(csv.Rows.empty()) << c.Name;
      EXPECT_EQ(csv.At(0, "verdict"), verdict) << c.Name << "\n" << host.Output;
      // Confidence describes the default verdict, so it is not compared when --strict-code has
      // changed what counts.
      if (!strict) {
        EXPECT_EQ(csv.At(0, "confidence"), c.Confidence) << host.Output;
      }
    }
  }
  // The text table says how sure each verdict is.
  tFakeHost host;
  for (const auto& c : cases) host.Add(c.Name, c.Bytes);
  Check(host, {"code.prg", "operand.prg", "data.prg"});
  EXPECT_NE(host.Output.find("\nincompatible                   1 "), std::string::npos) << host.Output;
  EXPECT_NE(host.Output.find("\nincompatible (data?)           1 "), std::string::npos) << host.Output;
  EXPECT_NE(host.Output.find("\nincompatible?                  1 "), std::string::npos) << host.Output;
  // --show by confidence, alone and narrowing a verdict.
  const auto shown = [&](const std::string& show) {
    tFakeHost h = host;
    h.Output.clear();
    Check(h, {"--format=csv", "--show=" + show, "code.prg", "operand.prg", "data.prg", "missing.prg"});
    std::string names;
    for (const std::string name : {"code.prg", "operand.prg", "data.prg", "missing.prg"}) {
      if (h.Output.find("\r\n" + name + ",") != std::string::npos) names += name + " ";
    }
    return names;
  };
  // A confidence by itself selects across verdicts, but next to a verdict it narrows it:
  // "incompatible,confirmed" leaves out operand.prg and data.prg.
  EXPECT_EQ(shown("contradicted"), "operand.prg ");
  EXPECT_EQ(shown("unconfirmed,contradicted"), "operand.prg data.prg ");
  EXPECT_EQ(shown("incompatible,confirmed"), "code.prg ");
  // An error is shown although it has no confidence to match, and code.prg is not, as its verdict
  // was not asked for.
  EXPECT_EQ(shown("error,confirmed"), "missing.prg ");
}

// From least to worst: no hits or compatible hits, incompatible hits, an error. The order of the
// files does not matter, as the cases with Listen first and last show.
TEST(Run, ExitStatusTellsTheWorstVerdict) {
  const struct {
    std::vector<tBytes> Files;
    int Status;
  } cases[] = {
      {{Nothing}, ExitClean},
      {{Load, Nothing}, ExitClean},
      {{Load, Listen}, ExitIncompatible},
      {{Listen, tBytes(5, 0)}, ExitIncompatible},
  };
  for (const auto& c : cases) {
    tFakeHost host;
    std::vector<std::string> arguments;
    for (std::size_t i = 0; i < c.Files.size(); ++i) {
      arguments.push_back("f" + std::to_string(i) + ".prg");
      // The files are named f0.prg, f1.prg and so on, so that the arguments and the host agree
      // whatever the number of files.
      host.Add(arguments.back(), c.Files[i]);
    }
    EXPECT_EQ(Check(host, arguments), c.Status);
  }
  tFakeHost host;
  host.Add("bad.d64", tBytes(1000));
  host.Add("good.prg", Listen);
  EXPECT_EQ(Check(host, {"bad.d64", "good.prg"}), ExitTrouble);  // an error outweighs incompatible
}

// --show is a filter on printing alone: hidden programs still count in the summary and in the exit
// status.
TEST(Run, ShowChoosesRowsButVerdictsAndStatusTakeEveryHit) {
  // Listen: incompatible and compatible hits; Load: compatible only.
  const struct {
    std::string Show;
    std::vector<std::string> Rows;  // the programs printed
  } cases[] = {
      {"--show=compatible", {"b.prg"}},
      {"--show=incompatible", {"a.prg"}},
      {"--show=none,error", {"c.prg", "d.d64"}},
      {"--show=error,incompatible,compatible,none", {"a.prg", "b.prg", "c.prg", "d.d64"}},
  };
  for (const auto& c : cases) {
    for (const std::string format : {"text", "csv", "json"}) {
      tFakeHost host;
      host.Add("a.prg", Listen);
      host.Add("b.prg", Load);
      host.Add("c.prg", Nothing);
      host.Add("d.d64", tBytes(1000));
      // d.d64 is an error in each case, so the status is ExitTrouble even where its row is hidden.
      EXPECT_EQ(Check(host, {c.Show, "--format=" + format, "a.prg", "b.prg", "c.prg", "d.d64"}), ExitTrouble);
      for (const std::string name : {"a.prg", "b.prg", "c.prg", "d.d64"}) {
        // The name must be in the output exactly when its row is wanted. This works for the text
        // format because the summary gives counts and no names.
        const bool shown = std::find(c.Rows.begin(), c.Rows.end(), name) != c.Rows.end();
        EXPECT_EQ(host.Output.find(name) != std::string::npos, shown) << c.Show << " " << format << host.Output;
      }
      if (format == "csv" && c.Show == "--show=compatible") {
        EXPECT_NE(host.Output.find("b.prg,,prg,PRG,2049,6,0,0,1,0,0,compatible,"), std::string::npos) << host.Output;
      }
      // The same summary is expected for every --show value, as it counts the hidden programs too.
      if (format == "text") {
        EXPECT_NE(host.Output.find("4 programs in 4 files: 1 incompatible, 1 compatible, 1 no hits, 1 error"),
                  std::string::npos)
            << host.Output;
      }
    }
  }
  // The verdict stays "incompatible" when only compatible rows are asked for.
  tFakeHost host;
  host.Add("a.prg", Listen);
  // a.prg has a compatible hit as well, but rows are chosen by verdict, not by single hits, and
  // the status still tells of the incompatible call.
  EXPECT_EQ(Check(host, {"--show=compatible", "a.prg"}), ExitIncompatible);
  // An unknown option normally gets a short message; --only gets one that names --show as the
  // option to use.
  EXPECT_EQ(ParseOptions({"--only=compatible", "a.prg"}).Error,
            "unknown option '--only': use --show=incompatible (or compatible, none, error) to choose the rows printed");
  EXPECT_EQ(Check(host, {"--only", "incompatible", "a.prg"}), ExitTrouble);
}

// A walk takes files by extension and passes over the rest, while a path named on the command line
// is checked whatever it is called.
TEST(Run, WalkSortsSkipsAndFollowsNothingButNamedPaths) {
  tFakeHost host;
  host.Add("top/b.prg", Nothing);
  // The capital extension counts as PRG too. In byte order "B" comes before "a", which is why this
  // row is first below.
  host.Add("top/B.PRG", Nothing);
  // This disk has no entries, so it gives no row although the walk opens a kind it knows.
  host.Add("top/a/z.d64", tDiskBuilder(35).Image);
  host.Add("top/readme.txt", Listen);                      // kind unknown: skipped in a walk
  host.Add("top/fifo.prg").Type = tPathType::Other;        // could block: skipped
  host.Add("top/link").Type = tPathType::LinkToFolder;     // not followed
  host.Add("top/ab.p00", P00("AB", Nothing));
  host.Add("top/locked/x.prg");
  host.Folder("top/locked").ListError = EACCES;
  host.Add("named.txt", Listen);                            // named: checked as a program
  EXPECT_EQ(Check(host, {"--format=csv", "top", "named.txt"}), ExitTrouble);
  std::vector<std::string> files;
  const tCsv csv(host.Output);
  for (std::size_t row = 0; row < csv.Rows.size(); ++row) files.push_back(csv.At(row, "file"));
  // The folder that cannot be read has a row of its own in its sorted place, and the named file
  // follows because arguments keep their order.
  EXPECT_EQ(files, (std::vector<std::string>{"top/B.PRG", "top/ab.p00", "top/b.prg", "top/locked", "named.txt"}));
  EXPECT_EQ(host.Errors, "kavrocheck: top/locked: cannot read the folder: Permission denied\n");

  // What was skipped is counted in the summary, and named when asked for,
  // in the order of the walk.
  host.Output.clear();
  host.Errors.clear();
  // --quiet does not hold back the list asked for with --list-skipped. Skipped files and errors
  // share one order, that of the walk, so the unreadable folder appears between them.
  EXPECT_EQ(Check(host, {"--quiet", "--list-skipped", "top"}), ExitTrouble);
  EXPECT_NE(host.Output.find("; 3 files skipped: 1 not a C64 kind, 1 link, 1 special file\n"), std::string::npos)
      << host.Output;
  EXPECT_EQ(host.Errors,
            "kavrocheck: top/fifo.prg: skipped: not a regular file\n"
            "kavrocheck: top/link: skipped: a link to a folder\n"
            "kavrocheck: top/locked: cannot read the folder: Permission denied\n"
            "kavrocheck: top/readme.txt: skipped: not a C64 kind\n");
}

// Finding nothing would look like a good result, so it is said on standard error even with -q. The
// status is still ExitClean, and the report keeps its header and a summary of zeros.
TEST(Run, NothingToCheckIsSaidEvenWhenQuiet) {
  tFakeHost host;
  host.Add("docs/readme.txt", Listen);
  host.Folder("empty");
  EXPECT_EQ(Check(host, {"-q", "docs", "empty"}), ExitClean);  // an empty folder is no error
  EXPECT_EQ(host.Output, "VERDICT                INC-CALLS  INC-ADDRS COMP-CALLS COMP-ADDRS    COMP-ZP  PROGRAM\n"
                         "\n0 programs in 0 files: 0 incompatible, 0 compatible, 0 no hits, 0 errors; "
                         "1 file skipped: 1 not a C64 kind\n");
  EXPECT_EQ(host.Errors, "kavrocheck: no C64 programs found in docs, empty\n");
}

// Each failure gets its own error row and message, and 4.prg after them is checked as usual.
TEST(Run, FailuresOfOneFileLeaveTheOthers) {
  tFakeHost host;
  host.Add("1.prg", Listen).OpenError = EACCES;
  tFakeNode& cut = host.Add("2.prg", tBytes(5000, 0xEA));
  cut.ReadError = EIO;
  // Reading breaks off after 3000 of the 5000 bytes. The row gives the 3000 read, but no load
  // address, since a partly read program is not judged.
  cut.FailAfter = 3000;
  host.Add("3.d64", tDiskBuilder(35).Image).ReadError = EIO;
  host.Add("4.prg", Load);
  EXPECT_EQ(Check(host, {"--format=csv", "1.prg", "2.prg", "3.d64", "4.prg"}), ExitTrouble);
  EXPECT_NE(host.Output.find("1.prg,,prg,PRG,,0,0,0,0,0,0,error,cannot open: Permission denied,,,,,,,,,,,,,,,,,,,,,,,,\r\n"), std::string::npos);
  EXPECT_NE(host.Output.find("2.prg,,prg,PRG,,3000,0,0,0,0,0,error,read error: Input/output error,,,,,,,,,,,,,,,,,,,,,,,,\r\n"),
            std::string::npos);
  EXPECT_NE(host.Output.find("3.d64,,d64,,,0,0,0,0,0,0,error,read error: Input/output error,,,,,,,,,,,,,,,,,,,,,,,,\r\n"), std::string::npos);
  EXPECT_NE(host.Output.find("4.prg,,prg,PRG,2049,6,0,0,1,0,0,compatible,,,,,,,,,,,,0,0,1,0,0,file,,unconfirmed,,,,,,\r\n"), std::string::npos);
  // One line for each of the three files that failed, and none for 4.prg.
  EXPECT_EQ(std::count(host.Errors.begin(), host.Errors.end(), '\n'), 3);
}

// Standard input has no extension, so the kind is told from the bytes: a disk image, a P00 file,
// or else a plain program. The size is that of the program inside, so Listen is 8 bytes from the
// disk as well as by itself.
TEST(Run, StandardInputKindFromContent) {
  tDiskBuilder disk(35);
  disk.WriteChain(Listen, {{1, 0}});
  disk.Entry(0, 0x82, "GAME", 1, 0);
  for (const auto& [bytes, expected] : std::vector<std::pair<tBytes, std::string>>{
           {disk.Image, "-,GAME,d64,PRG,2049,8,1,0,0,0,1,incompatible,,,,,,,,,,,,1,0,0,0,1,file,,unconfirmed,,,,,,\r\n"},
           {Listen, "-,,prg,PRG,2049,8,1,0,0,0,1,incompatible,,,,,,,,,,,,1,0,0,0,1,file,,unconfirmed,,,,,,\r\n"},
           {P00("PC", Load), "-,PC,p00,PRG,2049,6,0,0,1,0,0,compatible,,,,,,,,,,,,0,0,1,0,0,file,,unconfirmed,,,,,,\r\n"},
       }) {
    tFakeHost host;
    host.Input.Bytes = bytes;
    Check(host, {"--format=csv", "-"});
    EXPECT_NE(host.Output.find(expected), std::string::npos) << host.Output;
  }
}

// The report must not depend on which thread ends first: output and messages are compared byte for
// byte with those of a run on one thread.
TEST(Run, SameReportOnEveryNumberOfThreads) {
  tFakeHost host;
  for (int i = 0; i < 60; ++i) {
    // Since 7 and 60 have no common factor, i * 7 % 60 takes each value from 0 to 59 once. The
    // names are unique, but they are added out of sorted order.
    const std::string name = "c/" + std::to_string(1000 + i * 7 % 60);
    switch (i % 4) {
      case 0: host.Add(name + ".prg", i % 8 == 0 ? Listen : Load); break;
      case 1: {
        tDiskBuilder disk(35);
        disk.WriteChain(Listen, {{1, 0}});
        disk.Entry(0, 0x82, "A", 1, 0);
        // Track 1 has sectors 0 to 20. Sector 0 makes B share the chain of A, while 30 does not
        // exist and gives an error, so the messages have an order to keep as well.
        disk.Entry(1, 0x82, "B", 1, static_cast<unsigned>(i % 3 == 0 ? 0 : 30));
        host.Add(name + ".d64", disk.Image);
        break;
      }
      case 2: host.Add(name + ".t64", T64({{1, 0x801, 0x900, 96, "T"}}, 1)); break;
      default: host.Add(name + ".crt", tBytes(10)); break;
    }
  }
  Check(host, {"--format=json", "--hits", "-j", "1", "c"});
  // Copied, because the runs below clear and fill the host again.
  const std::string output = host.Output, errors = host.Errors;
  for (const char* jobs : {"2", "3", "8", "64"}) {
    host.Output.clear();
    host.Errors.clear();
    Check(host, {"--format=json", "--hits", "--jobs", jobs, "c"});
    EXPECT_EQ(host.Output, output) << jobs;
    EXPECT_EQ(host.Errors, errors) << jobs;
  }
  // A line for each of the 60 files, and one more for the second entry on each of the 15 disks.
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 60 + 15);
}

// The fake output takes no byte at all. With thousands of programs on four threads, the failure
// must still be told once and stop the run, not once for each program.
TEST(Run, FailedOutputIsReportedAndEndsTheRun) {
  tFakeHost host;
  for (int i = 0; i < 3000; ++i) host.Add("c/" + std::to_string(10000 + i) + ".prg", Listen);
  host.OutputError = ENOSPC;
  host.OutputLimit = 0;
  EXPECT_EQ(Check(host, {"--format=json", "-j4", "c"}), ExitTrouble);
  EXPECT_EQ(host.Output, "");
  EXPECT_EQ(host.Errors, "kavrocheck: cannot write the report: No space left on device\n");
}

// What a file system tells only when standard output is closed (NFS, a
// full quota) fails the run as a failed write does; help and version too.
TEST(Run, StandardOutputIsClosedAndItsFailureReported) {
  // The same host serves three runs, and the count of closes goes from 1 to 3: standard output is
  // closed once in each run, also when --version checks no files.
  tFakeHost host;
  host.Add("a.prg", Load);
  EXPECT_EQ(Check(host, {"a.prg"}), ExitClean);
  EXPECT_EQ(host.OutputCloses, 1);
  host.OutputCloseError = EIO;
  EXPECT_EQ(Check(host, {"a.prg"}), ExitTrouble);
  EXPECT_EQ(host.Errors, "kavrocheck: cannot write the report: Input/output error\n");
  host.Errors.clear();
  // Without a report to speak of, the message names standard output instead.
  EXPECT_EQ(Check(host, {"--version"}), ExitTrouble);
  EXPECT_EQ(host.Errors, "kavrocheck: cannot write to standard output: Input/output error\n");
  EXPECT_EQ(host.OutputCloses, 3);
}

TEST(Options, GoodAndBad) {
  // An empty Error means the arguments are accepted. The first case is used again below for the
  // values it sets, so it has to stay first.
  const struct {
    std::vector<std::string> Arguments;
    std::string Error;
  } cases[] = {
      {{"--show=compatible", "--format", "csv", "-j3", "--hits", "-q", "--", "-x"}, ""},
      {{"--jobs=4", "--show", "incompatible,error", "--quiet", "--color=never", "--list-skipped", "-"}, ""},
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"--frobnicate=1"}, "unknown option '--frobnicate'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-qv"}, "unknown option '-qv'"},
      {{"--format=xml"}, "invalid value 'xml' for --format (text, csv or json)"},
      {{"--show=all"},
       "invalid value 'all' for --show (incompatible, compatible, none, error, confirmed, unconfirmed or "
       "contradicted, or several joined by commas)"},
      {{"--show=error,"},
       "invalid value 'error,' for --show (incompatible, compatible, none, error, confirmed, unconfirmed or "
       "contradicted, or several joined by commas)"},
      {{"--trace-cycles=many"}, "invalid value 'many' for --trace-cycles (a number of cycles, 0 or more)"},
      {{"--trace-cycles="}, "invalid value '' for --trace-cycles (a number of cycles, 0 or more)"},
      {{"--trace-cycles=0", "--strict-code", "x"}, ""},
      {{"--strict-code", "--no-trace", "x"},
       "option '--strict-code' counts hits in traced code: it cannot go with '--no-trace'"},
      {{"--no-trace=1"}, "option '--no-trace' takes no value"},
      {{"--color=yes"}, "invalid value 'yes' for --color (auto, always or never)"},
      {{"--save-unpacked="}, "option '--save-unpacked' needs a folder"},
      {{"--list-skipped=1"}, "option '--list-skipped' takes no value"},
      {{"-j", "0"}, "invalid value '0' for -j (1 to 256)"},
      {{"--jobs=many"}, "invalid value 'many' for --jobs (1 to 256)"},
      {{"--jobs"}, "option '--jobs' needs a value"},
      {{"--hits=yes"}, "option '--hits' takes no value"},
      {{"--no-unpack", "--unpack-cycles", "1000", "x"}, ""},
      {{"--unpack-cycles=0"}, "invalid value '0' for --unpack-cycles (a number of cycles, 1 or more)"},
      {{"--unpack-cycles=lots"}, "invalid value 'lots' for --unpack-cycles (a number of cycles, 1 or more)"},
      {{"--no-unpack=yes"}, "option '--no-unpack' takes no value"},
      {{"--total-unpack-cycles=0"}, "invalid value '0' for --total-unpack-cycles (a number of cycles, 1 or more)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseOptions(c.Arguments).Error, c.Error);
  // After "--" the rest are paths, so "-x" is a file here and not the unknown option it is in a
  // case above.
  const tOptions options = ParseOptions(cases[0].Arguments).Options;
  EXPECT_EQ(options.Paths, std::vector<std::string>{"-x"});
  tProgramReport compatible, incompatible;
  // Sets one counter in each report, which is enough to give the two their verdicts for the
  // filter.
  compatible.Counters[checker::CompatibleCalls] = incompatible.Counters[checker::IncompatibleCalls] = 1;
  EXPECT_TRUE(options.Show.Shows(compatible));
  EXPECT_FALSE(options.Show.Shows(incompatible));
  EXPECT_EQ(options.Format, tFormat::Csv);
  EXPECT_EQ(options.Jobs, 3u);
  EXPECT_TRUE(options.Check.KeepHits && options.Quiet);
  EXPECT_TRUE(options.Check.Unpack);
  EXPECT_EQ(options.Check.UnpackCycles, 50'000'000u);
  const tOptions unpacking = ParseOptions({"--no-unpack", "--unpack-cycles", "1000", "x"}).Options;
  EXPECT_FALSE(unpacking.Check.Unpack);
  EXPECT_EQ(unpacking.Check.UnpackCycles, 1000u);
  EXPECT_EQ(unpacking.Check.TotalUnpackCycles, 64'000u);  // 64 times --unpack-cycles
  // A total given outright replaces the one worked out from --unpack-cycles.
  EXPECT_EQ(ParseOptions({"--total-unpack-cycles", "7", "x"}).Options.Check.TotalUnpackCycles, 7u);
  // 64 times this number would wrap round in 64 bits. The total stops at the greatest multiple of
  // 64 that fits, 18446744073709551552, instead of becoming a small budget.
  EXPECT_EQ(ParseOptions({"--unpack-cycles=18446744073709551615", "x"}).Options.Check.TotalUnpackCycles,
            18446744073709551615u / 64 * 64);  // as much as a number holds
  // Saving needs the unpacked bytes after the check, so the option also sets KeepUnpacked.
  EXPECT_EQ(ParseOptions({"--save-unpacked=out", "x"}).Options.Check.KeepUnpacked, true);
}

// No arguments is a mistake: the usage goes to standard error with ExitTrouble. A version asked
// for is a result and goes to standard output with ExitClean.
TEST(Options, UsageHelpAndVersion) {
  tFakeHost host;
  EXPECT_EQ(Check(host, {}), ExitTrouble);
  EXPECT_EQ(host.Errors, UsageText);
  EXPECT_EQ(host.Output, "");
  EXPECT_EQ(Check(host, {"--version"}), ExitClean);
  EXPECT_EQ(host.Output, VersionText);
  tFakeHost bad;
  // The options are judged before the files: a.prg does not exist in this host, yet the bad value
  // is the one thing reported.
  EXPECT_EQ(Check(bad, {"--format=xml", "a.prg"}), ExitTrouble);
  EXPECT_EQ(bad.Errors, "kavrocheck: invalid value 'xml' for --format (text, csv or json)\n");
}

}  // namespace
}  // namespace kavrocheck
