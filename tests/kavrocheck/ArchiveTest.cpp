// Archives through the fake host: built here with libarchive's writer, so
// that each test shows the layout it depends on. The tools' own archives
// are checked end to end (tests/e2e/KavrocheckArchives.sh).
#include <gtest/gtest.h>

#if KAVROCHECK_ARCHIVES
#include <archive.h>
#include <archive_entry.h>

#include "engine/archives/Inflation.h"
#include "kavrocheck/Builders.h"
#include "support/Csv.h"
#include "support/FakeSystem.h"
#include "kavrocheck/cli/RunKavrocheck.h"

namespace kavrocheck {
namespace {

using namespace testing;

// One entry to be written by Archive(). Name may hold directories, as in "a/b.prg", and shows up
// in the reports as the entry's path; its extension decides how the tool treats the entry.
struct tFile {
  std::string Name;
  tBytes Bytes;
};

// format: "zip", "7zip", "ustar"; filter: "" or "gzip"; "raw" writes one
// bare compressed file.
tBytes Archive(const std::vector<tFile>& files, const std::string& format, const std::string& filter = "") {
  // The calls below follow libarchive's order: format and filter are set before the archive is
  // opened, and for each entry the header is written before its data.
  archive* a = archive_write_new();
  if (format == "raw") {
    archive_write_set_format_raw(a);
  } else {
    archive_write_set_format_by_name(a, format.c_str());
  }
  if (!filter.empty()) archive_write_add_filter_by_name(a, filter.c_str());
  // libarchive writes into this fixed 8 MiB buffer and cannot grow it, so the finished archive has
  // to fit. `used` receives the number of bytes written so far.
  std::vector<std::uint8_t> out(std::size_t{8} << 20);
  std::size_t used = 0;
  archive_write_open_memory(a, out.data(), out.size(), &used);
  for (const tFile& file : files) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, file.Name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    // The size goes into the entry before its header is written, because a format such as ustar
    // stores it ahead of the data.
    archive_entry_set_size(entry, static_cast<la_int64_t>(file.Bytes.size()));
    archive_write_header(a, entry);
    archive_write_data(a, file.Bytes.data(), file.Bytes.size());
    archive_entry_free(entry);
  }
  // Closing still writes: a zip's central directory and a gzip stream's tail come out here. `used`
  // is therefore final only after this call, and the buffer is cut to it afterwards.
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

// Two smallest programs with known verdicts: JSR $FFB1 counts as one incompatible call, JSR $FFD5
// as one compatible call, each followed by a BRK. With the load address $0801 they are 6 bytes
// long, hence the "2049,6" in the expected rows.
const tBytes Listen = Prg(0x0801, {0x20, 0xB1, 0xFF, 0x00});
const tBytes Load = Prg(0x0801, {0x20, 0xD5, 0xFF, 0x00});

// A 35-track disk with one program in the single sector 1/0, so the program may have at most 254
// bytes. The index goes into its directory name (1 gives "P1"), which lets a row be matched to its
// disk.
tBytes DiskWith(const tBytes& program, unsigned index) {
  tDiskBuilder disk(35);
  disk.WriteChain(program, {{1, 0}});
  disk.Entry(0, 0x82, "P" + std::to_string(index), 1, 0);
  return disk.Image;
}

// Runs the whole tool in this process. Reports collect in host.Output and messages in host.Errors,
// and they add up over several calls with one host unless the test clears them.
int Check(tFakeHost& host, std::vector<std::string> arguments) { return RunKavrocheck(arguments, host); }


// The bomb rule: over 1 GiB and 100 times the file's size. A file's size
// is what it holds, whatever an archive that seeks back reads again; a
// stream's is what was read of it.
TEST(Archives, ABombIsMeasuredAgainstWhatTheFileHolds) {
  // Each case inflates to 1100 MiB, just over the 1024 MiB floor, so the factor of 100 decides: 1
  // MiB allows 100 MiB and is exceeded, 20 MiB allows 2000 MiB and is not. A FileSize of 0 stands
  // for a stream, where the bytes read take the size's place.
  constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
  const struct {
    const char* What;
    std::uint64_t FileSize, Read;
    bool Bomb;
  } cases[] = {
      {"a 1 MiB file read once", MiB, MiB, true},
      {"the same file read 200 times over", MiB, 200 * MiB, true},
      {"a 20 MiB file", 20 * MiB, 20 * MiB, false},
      {"a stream of 1 MiB", 0, MiB, true},
      {"a stream of 20 MiB", 0, 20 * MiB, false},
  };
  for (const auto& c : cases) {
    engine::tInflation inflation(c.FileSize);
    inflation.Add(1100 * MiB, c.Read);
    EXPECT_EQ(inflation.IsExceeded(), c.Bomb) << c.What;
  }
  // 1000 MiB out of 1 MiB is a thousandfold, far over the factor, but it stays under 1 GiB; both
  // limits must be passed.
  engine::tInflation small(MiB);
  EXPECT_FALSE(small.Add(1000 * MiB, MiB)) << "1 GiB is the floor";
}

// Follows paths through nested containers: each level adds its name and a slash, as in
// "inner.zip/deep/disk.d64/P1". The rows come in the order of the arguments and, within an
// archive, of its entries; readme.txt gets no row although its bytes are a valid program.
TEST(Archives, EntryPathsKindsAndNesting) {
  tFakeHost host;
  const tBytes inner = Archive({{"deep/disk.d64", DiskWith(Listen, 1)}}, "zip");
  const tBytes seven = Archive({{"in7.prg", Load}}, "7zip");
  host.Add("games.zip", Archive({{"intro.prg", Load}, {"readme.txt", Listen}, {"inner.zip", inner},
                                  {"disk1.d64", DiskWith(Load, 2)}, {"nested.7z", seven}},
                                 "zip"));
  // A bare gzip file holds no entry path, and the name "data" given here never reaches the report.
  // The entry is called after the outer file without ".gz": "x.d64" here, and "blob" for the next
  // one, whose P00 kind is then found from its content.
  host.Add("x.d64.gz", Archive({{"data", DiskWith(Listen, 3)}}, "raw", "gzip"));
  host.Add("blob.gz", Archive({{"data", P00("PC", Load)}}, "raw", "gzip"));
  host.Add("tree.tar.gz", Archive({{"a/b.prg", Listen}}, "ustar", "gzip"));
  // One incompatible program among compatible ones is enough for this exit code.
  EXPECT_EQ(Check(host, {"--format=csv", "games.zip", "x.d64.gz", "blob.gz", "tree.tar.gz"}), ExitIncompatible);
  EXPECT_EQ(host.Output,
            "file,entry,kind,type,load,size,incompatible_calls,incompatible_addresses,compatible_calls,"
            "compatible_addresses,zero_page,verdict,error,"
            "unpacked_load,unpacked_size,unpacked_start,unpacked_stages,unpacked_incompatible_calls,unpacked_incompatible_addresses,unpacked_compatible_calls,unpacked_compatible_addresses,unpacked_zero_page,unpack_note,"
            "file_incompatible_calls,file_incompatible_addresses,file_compatible_calls,file_compatible_addresses,file_zero_page,checked,note,"
            "confidence,code_incompatible_calls,code_incompatible_addresses,code_compatible_calls,"
            "code_compatible_addresses,code_zero_page,code_share\r\n"
            "games.zip,intro.prg,prg,PRG,2049,6,0,0,1,0,0,compatible,,,,,,,,,,,,0,0,1,0,0,file,,unconfirmed,,,,,,\r\n"
            "games.zip,inner.zip/deep/disk.d64/P1,d64,PRG,2049,6,1,0,0,0,0,incompatible,,,,,,,,,,,,1,0,0,0,0,file,,unconfirmed,,,,,,\r\n"
            "games.zip,disk1.d64/P2,d64,PRG,2049,6,0,0,1,0,0,compatible,,,,,,,,,,,,0,0,1,0,0,file,,unconfirmed,,,,,,\r\n"
            "games.zip,nested.7z/in7.prg,prg,PRG,2049,6,0,0,1,0,0,compatible,,,,,,,,,,,,0,0,1,0,0,file,,unconfirmed,,,,,,\r\n"
            "x.d64.gz,x.d64/P3,d64,PRG,2049,6,1,0,0,0,0,incompatible,,,,,,,,,,,,1,0,0,0,0,file,,unconfirmed,,,,,,\r\n"
            "blob.gz,blob/PC,p00,PRG,2049,6,0,0,1,0,0,compatible,,,,,,,,,,,,0,0,1,0,0,file,,unconfirmed,,,,,,\r\n"
            "tree.tar.gz,a/b.prg,prg,PRG,2049,6,1,0,0,0,0,incompatible,,,,,,,,,,,,1,0,0,0,0,file,,unconfirmed,,,,,,\r\n");
  EXPECT_EQ(host.Errors, "");
}

TEST(Archives, KindsFixedByNameAndToldByContent) {
  tFakeHost host;
  const tBytes zip = Archive({{"a.prg", Listen}}, "zip");
  host.Add("plain.zip", Listen);   // says zip, is none: an error of its kind
  host.Add("named.bin", zip);      // says nothing: its content is an archive
  host.Add("prog.bin", Listen);    // says nothing, is no archive: a program
  host.Add("zeros.bin", tBytes(5000));  // reads as a tar without entries: no archive either
  // The same archive on standard input, named "-" in the arguments and in the report. It has no
  // file name to go by, so its content alone must show that it is an archive.
  host.Input.Bytes = zip;
  // The error of plain.zip outranks the incompatible programs found in the other files, so the
  // exit code is that for trouble.
  EXPECT_EQ(Check(host, {"--format=csv", "plain.zip", "named.bin", "prog.bin", "zeros.bin", "-"}), ExitTrouble);
  const std::string out = host.Output;
  EXPECT_NE(out.find("\r\nplain.zip,,zip,,,0,0,0,0,0,0,error,"), std::string::npos) << out;
  EXPECT_NE(out.find("\r\nnamed.bin,a.prg,prg,PRG,2049,6,1,0,0,0,0,incompatible,,,,,,,,,,,,1,0,0,0,0,file,,unconfirmed,,,,,,\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\r\nprog.bin,,prg,PRG,2049,6,1,0,0,0,0,incompatible,,,,,,,,,,,,1,0,0,0,0,file,,unconfirmed,,,,,,\r\n"), std::string::npos) << out;
  // The 5000 zero bytes are taken as a program whose first two bytes give the load address $0000.
  // That is too low to be checked, so the verdict is "none" with a note, not an error.
  EXPECT_NE(out.find("\r\nzeros.bin,,prg,PRG,0,5000,0,0,0,0,0,none,,,,,,,,,,,,0,0,0,0,0,file,\"loads at $0000, below $0200\",,,,,,,\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\r\n-,a.prg,prg,PRG,2049,6,1,0,0,0,0,incompatible,,,,,,,,,,,,1,0,0,0,0,file,,unconfirmed,,,,,,\r\n"), std::string::npos) << out;
}

TEST(Archives, DamageIsNamedWithLibarchivesWordsKept) {
  tBytes big(40000);
  // Varying bytes deflate far less well than a constant fill, which keeps the second entry's data
  // long enough for the cut at 200 bytes to fall inside it.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + i / 13);
  const tBytes zip = Archive({{"a.prg", Listen}, {"big.prg", big}}, "zip");
  tFakeHost host;
  host.Add("cut.zip", tBytes(zip.begin(), zip.begin() + 200));  // the second entry's data cut short
  host.Add("disk.d64.gz", DiskWith(Listen, 1));                   // says gzip, is a D64
  host.Add("x.gz", Listen);
  Check(host, {"--format=csv", "cut.zip", "disk.d64.gz", "x.gz"});
  const std::string out = host.Output;
  EXPECT_NE(out.find("\r\ncut.zip,big.prg,prg,PRG,,"), std::string::npos) << out;
  // The search starts at the row of big.prg, so an error in some other row before it cannot match.
  // The 7 skips ",error," and 11 is the length of "truncated: "; the text after that is
  // libarchive's own and is not compared.
  const std::size_t error = out.find(",error,", out.find("\r\ncut.zip,big.prg"));
  EXPECT_EQ(out.substr(error + 7, 11), "truncated: ") << out;
  EXPECT_NE(out.find("\r\ndisk.d64.gz,,gz,,,0,0,0,0,0,0,error,not gzip data,"), std::string::npos) << out;
  EXPECT_NE(out.find("\r\nx.gz,,gz,,,0,0,0,0,0,0,error,not gzip data,"), std::string::npos) << out;
}

TEST(Archives, EntriesOfUnknownKindsAreCountedAsSkipped) {
  // Entries with unknown extensions sit at two depths, so the counts must be carried up from the
  // inner archive. The five skipped are notes.txt, pic.koa, the readme.txt of outer.zip, the
  // readme.txt of only.zip, and top.txt outside any archive.
  const tBytes inner = Archive({{"a.prg", Listen}, {"notes.txt", Listen}, {"pic.koa", Listen}}, "zip");
  const tBytes outer = Archive({{"inner.zip", inner}, {"readme.txt", Listen}}, "zip");
  tFakeHost host;
  host.Add("c/outer.zip", outer);
  host.Add("c/only.zip", Archive({{"readme.txt", Listen}}, "zip"));
  host.Add("c/top.txt", Listen);
  EXPECT_EQ(Check(host, {"-q", "--list-skipped", "c"}), ExitIncompatible);
  EXPECT_NE(host.Output.find("1 program in 2 files: 1 incompatible, 0 compatible, 0 no hits, 0 errors; "
                             "5 files skipped: 5 not C64 kinds\n"),
            std::string::npos)
      << host.Output;
  // The lines come in name order, only.zip before outer.zip, although outer.zip was added first.
  // Within outer.zip the inner archive reports before the archive that holds it.
  EXPECT_EQ(host.Errors,
            "kavrocheck: c/only.zip: skipped 1 entry: not a C64 kind\n"
            "kavrocheck: c/outer.zip: inner.zip: skipped 2 entries: not a C64 kind\n"
            "kavrocheck: c/outer.zip: skipped 1 entry: not a C64 kind\n"
            "kavrocheck: c/top.txt: skipped: not a C64 kind\n");
  // No row stands for them, in any format.
  for (const std::string format : {"csv", "json"}) {
    // The copy keeps the files of the first run, so only the output has to be cleared before the
    // next format is tried.
    tFakeHost again = host;
    again.Output.clear();
    Check(again, {"-q", "--format=" + format, "c"});
    EXPECT_EQ(again.Output.find("txt"), std::string::npos) << again.Output;
    EXPECT_EQ(again.Output.find("koa"), std::string::npos) << again.Output;
  }
}

TEST(Archives, NestingStopsAtEightContainers) {
  tBytes bytes = DiskWith(Listen, 1);
  std::string name = "disk.d64";
  // Each round wraps the result so far in one more zip, named for the round that made it. Eight
  // zips and the D64 itself make nine containers, and the error row expected below is that of the
  // D64, the innermost one.
  for (int level = 0; level < 8; ++level) {
    bytes = Archive({{name, bytes}}, "zip");
    name = "level" + std::to_string(level) + ".zip";
  }
  tFakeHost host;
  host.Add("top.zip", bytes);  // nine containers around the program: one too many
  EXPECT_EQ(Check(host, {"--format=csv", "top.zip"}), ExitTrouble);
  EXPECT_NE(host.Output.find(",d64,,,"), std::string::npos) << host.Output;
  EXPECT_NE(host.Output.find("nested deeper than 8 containers: not read"), std::string::npos) << host.Output;
}

TEST(Archives, EntriesCheckedByAllThreadsReportInOrder) {
  std::vector<tFile> files;
  // The mix puts quick and slow entries side by side: of 40 entries, 8 are loose programs, 5 are
  // damaged disks and 27 are good disks. Threads can then finish out of order while the report
  // must not.
  for (unsigned i = 0; i < 40; ++i) {
    const std::string name = "disk" + std::to_string(i);
    if (i % 5 == 4) {
      files.push_back({name + ".prg", i % 2 ? Listen : Load});
    } else if (i % 7 == 3) {
      files.push_back({name + ".d64", tBytes(100)});  // damaged: its error, in its place
    } else {
      files.push_back({name + ".d64", DiskWith(i % 3 ? Listen : Load, i)});
    }
  }
  tFakeHost host;
  host.Add("set.zip", Archive(files, "zip"));
  host.Add("set.7z", Archive(files, "7zip"));
  Check(host, {"--format=json", "-j", "1", "set.zip", "set.7z"});
  const std::string one = host.Output, errors = host.Errors;
  // Every entry gives exactly one JSON line, the damaged ones included: 40 entries in each of two
  // archives make 80. The single-threaded output then serves as the reference for the other job
  // counts.
  EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 80);
  for (const char* jobs : {"2", "4", "16"}) {
    host.Output.clear();
    host.Errors.clear();
    Check(host, {"--format=json", "-j", jobs, "set.zip", "set.7z"});
    EXPECT_EQ(host.Output, one) << jobs;
    EXPECT_EQ(host.Errors, errors) << jobs;
  }
}

// "10 SYS2061", then INC $FB / JMP $080D: a decruncher that never hands
// over, and so spends its whole budget.
const tBytes CounterLoop = Prg(0x0801, {0x0B, 0x08, 0x0A, 0x00, 0x9E, '2', '0', '6', '1', 0x00, 0x00, 0x00,
                                        0xE6, 0xFB, 0x4C, 0x0D, 0x08});

// Eight looping programs in a T64.
tBytes LoopTape() {
  // The tape's directory holds the load address, so the program's first two bytes are dropped. 17
  // bytes remain: 12 of BASIC line and 5 of loop.
  const tBytes body(CounterLoop.begin() + 2, CounterLoop.end());
  std::vector<tTapeEntry> entries;
  for (unsigned slot = 0; slot < 8; ++slot) {
    // End is one past the last byte, $0812 for these 17 bytes. The offset counts from the start of
    // the file: 64 bytes of header and 8 slots of 32 come first, so LOOP0 lies at 320 and LOOP1 at
    // 337.
    entries.push_back({1, 0x0801, static_cast<std::uint16_t>(0x0801 + body.size()),
                       static_cast<std::uint32_t>(64 + 32 * 8 + slot * body.size()), "LOOP" + std::to_string(slot)});
  }
  tBytes tape = T64(entries, 8);
  // T64() makes only the header and directory; the bodies must follow in slot order to lie at the
  // offsets given above.
  for (unsigned slot = 0; slot < 8; ++slot) tape.insert(tape.end(), body.begin(), body.end());
  return tape;
}

// Eight looping programs on a D64.
tBytes LoopDisk() {
  tDiskBuilder disk(35);
  disk.WriteChain(CounterLoop, {{1, 0}});
  // All eight entries point at the one chain at 1/0. They still count as eight programs, each with
  // its own budget.
  for (unsigned slot = 0; slot < 8; ++slot) disk.Entry(slot, 0x82, "LOOP" + std::to_string(slot), 1, 0);
  return disk.Image;
}

// An archive gives at most 100,000 programs, counted through the archives
// and containers inside it; the rest are counted, never checked, and the
// archive's error row says how many.
TEST(Archives, AnArchiveGivesAtMostMostProgramsThroughWhatItHolds) {
  // 40,000 empty files per Lynx archive. The whole zip offers 3 * 40,000 + 1 = 120,001 programs,
  // so the limit falls inside c.lnx, two levels down, and 20,001 are left over, last.prg among
  // them.
  const tBytes lynx = Lynx(std::vector<tLynxEntry>(40'000, tLynxEntry{"E", {}}));
  const tBytes inner = Archive({{"b.lnx", lynx}, {"c.lnx", lynx}}, "zip");
  std::string one;
  for (const char* jobs : {"1", "8"}) {
    tFakeHost host;
    host.Add("many.zip", Archive({{"a.lnx", lynx}, {"inner.zip", inner}, {"last.prg", Load}}, "zip"));
    EXPECT_EQ(Check(host, {"-j", jobs, "--format=csv", "many.zip"}), ExitTrouble);
    const tCsv csv(host.Output);
    // 100,000 program rows and one error row for the archive itself, which comes last and has an
    // empty entry name.
    ASSERT_EQ(csv.Rows.size(), 100'001u);
    EXPECT_EQ(csv.At(100'000, "entry"), "");
    EXPECT_EQ(csv.At(100'000, "error"), "more than 100,000 programs: 20001 not checked");
    EXPECT_EQ(csv.At(99'999, "entry"), "inner.zip/c.lnx/E");
    if (one.empty()) one = host.Output;
    EXPECT_EQ(host.Output, one) << jobs;
  }
}

// A D64 as the four parts of a Zip-Code set, each sector stored whole.
std::vector<tBytes> ZipCodePartsOf(const tBytes& d64) {
  // The first track of each part, with 36 as the end of the last: the parts hold tracks 1-8, 9-16,
  // 17-25 and 26-35.
  constexpr unsigned FirstTracks[] = {1, 9, 17, 26, 36};
  std::vector<tBytes> parts;
  // Runs on from part to part, since the parts together cover the D64's sectors in their order. It
  // is never reset, so the D64 must have all 683 sectors of 35 tracks.
  std::size_t at = 0;
  for (unsigned part = 0; part < 4; ++part) {
    tBytes bytes = part == 0 ? tBytes{0xFE, 0x03, 'Z', 'C'} : tBytes{0x00, 0x04};  // load address, disk ID
    for (unsigned track = FirstTracks[part]; track < FirstTracks[part + 1]; ++track) {
      const unsigned sectors = track < 18 ? 21 : track < 25 ? 19 : track < 31 ? 18 : 17;
      for (unsigned sector = 0; sector < sectors; ++sector, at += 256) {
        // Each sector takes 258 bytes: track, sector, then its 256 bytes as they are. Part 1 with
        // its 168 sectors is thus 4 + 168 * 258 = 43,348 bytes long.
        bytes.push_back(static_cast<std::uint8_t>(track));
        bytes.push_back(static_cast<std::uint8_t>(sector));
        bytes.insert(bytes.end(), d64.begin() + static_cast<std::ptrdiff_t>(at),
                     d64.begin() + static_cast<std::ptrdiff_t>(at + 256));
      }
    }
    parts.push_back(std::move(bytes));
  }
  return parts;
}

// The containers of an archive take their programs' budgets from the
// file's one total in the archive's order, whatever thread reads which
// container: the same programs are cut short at every -j, run after run.
// Four disks, a disk among loose programs, four tapes, a disk and a
// Zip-Code set (held to the archive's end, checked after the disk).
TEST(Archives, ProgramsOfContainersInsideAnArchiveGetTheSameBudgetsAtEveryJobCount) {
  std::vector<tFile> disks, mixed{{"disk.d64", LoopDisk()}}, tapes, set;
  const std::vector<tBytes> parts = ZipCodePartsOf(LoopDisk());
  for (unsigned p = 0; p < 4; ++p) set.push_back({std::to_string(p + 1) + "!loops", parts[p]});
  // Puts the disk between the set's second and third part. The set is complete only after the disk
  // has been met, so the disk's eight programs draw on the budget first and the set's come after
  // them.
  set.insert(set.begin() + 2, {"disk.d64", LoopDisk()});
  for (unsigned d = 0; d < 4; ++d) disks.push_back({"disk" + std::to_string(d) + ".d64", LoopDisk()});
  for (unsigned p = 0; p < 24; ++p) mixed.push_back({"loop" + std::to_string(100 + p) + ".prg", CounterLoop});
  for (unsigned t = 0; t < 4; ++t) tapes.push_back({"tape" + std::to_string(t) + ".t64", LoopTape()});
  const struct {
    std::vector<tFile> Files;
    // Each case starts with eight programs from one container, so the 13th is the fifth of what
    // follows: LOOP4 counted from LOOP0, or loop104 counted from loop100.
    std::string Cut;  // the 13th program: 12 whole budgets, then the rest
  } cases[] = {{disks, "disk1.d64/LOOP4"},
               {mixed, "loop104.prg"},
               {tapes, "tape1.t64/LOOP4"},
               {set, "1!loops/LOOP4"}};
  for (const auto& c : cases) {
    tFakeHost host;
    host.Add("loops.zip", Archive(c.Files, "zip"));
    // 2,500,000 cycles in total at 200,000 for each program pay for 12 whole runs (2,400,000). The
    // 13th gets the remaining 100,000 and is cut short by the file's total, not by its own limit.
    const std::vector<std::string> options = {"--format=csv", "--no-trace", "--unpack-cycles=200000",
                                              "--total-unpack-cycles=2500000", "loops.zip"};
    const auto run = [&](const char* jobs) {
      std::vector<std::string> arguments = {"-j", jobs};
      arguments.insert(arguments.end(), options.begin(), options.end());
      host.Output.clear();
      Check(host, arguments);
      return host.Output;
    };
    const std::string one = run("1");
    const tCsv csv(one);
    std::size_t whole = 0;
    for (std::size_t row = 0; row < csv.Rows.size(); ++row) {
      if (csv.At(row, "unpack_note") == "200000 cycles without a hand-over") ++whole;
    }
    EXPECT_EQ(whole, 12u) << one;
    EXPECT_EQ(csv.At(csv.RowOf("loops.zip", c.Cut), "unpack_note"), "the file's unpack budget is spent") << c.Cut;
    // Threads may be scheduled differently each time, so one equal result would show little; the
    // run is repeated 20 times and stops at the first difference.
    for (int round = 0; round < 20; ++round) ASSERT_EQ(run("8"), one) << c.Cut << ", round " << round;
  }
}

}  // namespace
}  // namespace kavrocheck
#endif
