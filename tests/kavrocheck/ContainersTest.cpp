// The container readers on fixtures the tests build: what each kind yields,
// and one error, never a crash, for each kind of damage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavrocheck/Builders.h"
#include "engine/containers/Containers.h"
#include "engine/containers/Kind.h"
#include "engine/containers/ZipCode.h"
#include "engine/containers/Petscii.h"

namespace kavrocheck {
using namespace engine;
namespace {

using namespace testing;

// Holds what one call of ReadContainer gave: the programs in the order the callback received them,
// and the returned text about the container as a whole, empty when nothing was wrong with it.
// Damage to a single program lies in that program's own Error instead, so a test can tell the two
// apart.
struct tRead {
  std::vector<tFoundProgram> Programs;
  std::string Problem;
};

// Programs are moved in as the reader hands them over, so those found before a failure stay in the
// result beside Problem. The directory damage cases rely on this. The name matters to the PC64
// test, where the extension decides the file type.
tRead Read(tKind kind, const tBytes& bytes, std::string_view name = "") {
  tRead read;
  read.Problem = ReadContainer(kind, bytes, name, [&](tFoundProgram&& p) { read.Programs.push_back(std::move(p)); });
  return read;
}

// Byte i is seed + 7 * i modulo 256, so Pattern(3, 1) is 1, 8, 15. As 7 is odd, the values repeat
// only after 256 bytes. That is longer than the 254 data bytes of a disk sector, so two sectors
// swapped or read twice change the result.
tBytes Pattern(std::size_t size, std::uint8_t seed) {
  tBytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

// $A0 pads a name at its end and is dropped there, but one between other characters belongs to the
// name and is written as {$A0}. Codes without a plain equivalent come out as hex in braces, so
// that two different names do not look alike.
TEST(Petscii, NamesStayExact) {
  const struct {
    tBytes Name;
    std::string Text;
  } cases[] = {
      {{'G', 'A', 'M', 'E', 0xA0, 0xA0}, "GAME"},
      {{0xC7, 0xC1, 0xCD, 0xC5}, "game"},
      {{'A', 0xA0, 'B', 0xA0}, "A{$A0}B"},
      {{'1', '-', '!', ' ', '/', '[', ']'}, "1-! /[]"},
      {{0x5C, 0x5E, 0x5F, 0x00, 0xFF, 0x7B}, "{$5C}{$5E}{$5F}{$00}{$FF}{$7B}"},
  };
  for (const auto& c : cases) EXPECT_EQ(PetsciiName(c.Name), c.Text);
}

TEST(Kind, ByExtensionAndByContent) {
  EXPECT_EQ(KindFromExtension("a/b/GAME.D64"), tKind::D64);
  EXPECT_EQ(KindFromExtension("x.p07"), tKind::P00);
  EXPECT_EQ(KindFromExtension("x.S12"), tKind::P00);
  EXPECT_EQ(KindFromExtension("x.prg"), tKind::Prg);
  EXPECT_EQ(KindFromExtension("x.lnx"), tKind::Lnx);
  EXPECT_EQ(KindFromExtension("x.crt"), tKind::Crt);
  EXPECT_EQ(KindFromExtension("x.txt"), std::nullopt);
  EXPECT_EQ(KindFromExtension("x.pa0"), std::nullopt);
  // Without a dot the whole name is no extension, and in the next case the dot belongs to a
  // folder, not to the file.
  EXPECT_EQ(KindFromExtension("d64"), std::nullopt);
  EXPECT_EQ(KindFromExtension("dir.d64/file"), std::nullopt);
  EXPECT_EQ(KindFromExtension("x.G64"), tKind::G64);
  EXPECT_EQ(KindFromExtension("x.x64"), tKind::X64);
  EXPECT_EQ(KindFromExtension("x.tap"), tKind::Tap);
  EXPECT_EQ(KindFromExtension("x.c2n"), tKind::C2n);
  // Zip-Code parts by name, unless an extension names another kind.
  EXPECT_EQ(KindFromExtension("1!GAME"), tKind::ZipCode);
  EXPECT_EQ(KindFromExtension("dir/4!game.zc"), tKind::ZipCode);
  EXPECT_EQ(KindFromExtension("5!x"), tKind::ZipCode);
  EXPECT_EQ(KindFromExtension("1!GAME.PRG"), tKind::Prg);
  EXPECT_EQ(KindFromExtension("1!!SIXPACK"), std::nullopt);  // the six-file kind, not read
  EXPECT_EQ(KindFromExtension("6!x"), std::nullopt);
  EXPECT_EQ(KindFromExtension("1!"), std::nullopt);
  // Only the digit before the "!" in the last part of the path changes; the folders and the rest
  // of the name stay.
  EXPECT_EQ(ZipCodeSibling("a/b/1!game", 3), "a/b/3!game");
  EXPECT_EQ(Pc64TypeFromExtension("x.S00"), "SEQ");
  EXPECT_EQ(Pc64TypeFromExtension("x.r01"), "REL");

  // Content is recognised by a signature or, for disk images, by size: 35 tracks make 174848
  // bytes, and 42 tracks with error bytes 206114. Whatever matches nothing is taken as a plain
  // program, even an empty file.
  EXPECT_EQ(KindFromContent(P00("X", Prg(0x801, {1}))), tKind::P00);
  EXPECT_EQ(KindFromContent(Crt({})), tKind::Crt);
  EXPECT_EQ(KindFromContent(T64({}, 1)), tKind::T64);
  EXPECT_EQ(KindFromContent(Lynx({{"A", Prg(0x801, {1, 2, 3})}})), tKind::Lnx);
  EXPECT_EQ(KindFromContent(tDiskBuilder(35).Image), tKind::D64);
  EXPECT_EQ(KindFromContent(tDiskBuilder(42, true).Image), tKind::D64);
  EXPECT_EQ(KindFromContent(tDiskBuilder(70).Image), tKind::D71);
  EXPECT_EQ(KindFromContent(tDiskBuilder(80, true).Image), tKind::D81);
  EXPECT_EQ(KindFromContent(Prg(0x801, Pattern(1000, 3))), tKind::Prg);
  EXPECT_EQ(KindFromContent({}), tKind::Prg);
  EXPECT_EQ(KindFromContent(Ascii("GCR-1541\x00\x54")), tKind::G64);
  EXPECT_EQ(KindFromContent(Ascii("C64-TAPE-RAW\x01")), tKind::Tap);
  EXPECT_EQ(KindFromContent(tBytes{0x43, 0x15, 0x41, 0x64, 1, 2}), tKind::X64);
}

TEST(DiskImage, EveryEntryNotScratchedAlongItsChain) {
  tDiskBuilder disk(35);
  // A sector carries 254 bytes after its two link bytes, so the 602 bytes with the load address
  // fill 254 + 254 + 94. The chain jumps between sectors and tracks, so reading the image straight
  // on would give wrong bytes.
  const tBytes game = Prg(0x0801, Pattern(600, 1));  // three sectors
  disk.WriteChain(game, {{1, 0}, {1, 10}, {2, 3}});
  // Track 35 has sectors 0 to 16, so this is the very last sector of the image and tests the upper
  // bound of the link check.
  disk.WriteChain(Prg(0x1000, {0x20, 0xD2, 0xFF}), {{35, 16}});
  disk.Entry(0, 0x82, "GAME", 1, 0);
  disk.Entry(1, 0x00, "GONE", 1, 0);      // scratched
  disk.Entry(2, 0x81, "TEXT", 35, 16);    // SEQ
  disk.Entry(3, 0x80, "----------", 0, 0);  // directory art owning no sector
  const tRead read = Read(tKind::D64, disk.Image);
  EXPECT_EQ(read.Problem, "");
  ASSERT_EQ(read.Programs.size(), 3u);
  EXPECT_EQ(read.Programs[0].Name, "GAME");
  EXPECT_EQ(read.Programs[0].Type, "PRG");
  EXPECT_EQ(read.Programs[0].Bytes, game);
  EXPECT_EQ(read.Programs[1].Type, "SEQ");
  EXPECT_EQ(read.Programs[1].Bytes, Prg(0x1000, {0x20, 0xD2, 0xFF}));
  // Type $80 is a closed DEL entry. Its start 0/0 means that there is no chain to follow, which
  // gives an empty program and not an error about a bad link.
  EXPECT_EQ(read.Programs[2].Type, "DEL");
  EXPECT_TRUE(read.Programs[2].Bytes.empty());
  EXPECT_EQ(read.Programs[2].Error, "");
}

// Error bytes add one byte for each sector: 683 sectors make 174848 bytes without them and 175531
// with them. Both forms must give the same program.
TEST(DiskImage, EverySizeAndTheSecondSide) {
  for (unsigned tracks : {35u, 40u, 42u, 70u, 80u}) {
    for (bool errorBytes : {false, true}) {
      tDiskBuilder disk(tracks, errorBytes);
      const unsigned last = tracks;
      const tBytes program = Prg(0xC000, Pattern(300, 9));
      // The 302 bytes need two sectors, placed in the first and the last sector of the last track.
      // A wrong sector count for any track before it would shift the offset and show here. For 70
      // tracks, the last track lies on the second side.
      disk.WriteChain(program, {{last, 0}, {last, disk.SectorsOn(last) - 1}});
      disk.Entry(0, 0x82, "LAST", last, 0);
      const tKind kind = tracks == 80 ? tKind::D81 : tracks == 70 ? tKind::D71 : tKind::D64;
      const tRead read = Read(kind, disk.Image);
      EXPECT_EQ(read.Problem, "") << tracks;
      ASSERT_EQ(read.Programs.size(), 1u) << tracks;
      EXPECT_EQ(read.Programs[0].Bytes, program) << tracks;
      EXPECT_EQ(read.Programs[0].Error, "") << tracks;
    }
  }
}

TEST(DiskImage, DamageGivesOneErrorAndTheRestIsRead) {
  struct tCase {
    const char* What;
    void (*Damage)(tDiskBuilder&);
    std::string Problem;        // about the image
    std::string ProgramError;   // about the first program
    // Two is the default because a bad link at the end of the first directory sector is met after
    // its entries were listed. A bad link in the header is met before any entry, hence the 0 in
    // the last case.
    std::size_t Programs = 2;   // listed before the directory failed
  };
  // The first two bytes of a sector are the track and sector of the next one. ONE runs from 1/0 to
  // 1/1, so a track byte of 36 turns its link into 36/1, and a sector byte of 21 into 1/21, one
  // past the last sector of track 1. The header at 18/0 links to 18/1, so changing its track gives
  // 17/1.
  const tCase cases[] = {
      {"link past the last track", [](tDiskBuilder& d) { d.Sector(1, 0)[0] = 36; }, "",
       "sector link 36/1 lies outside the disk"},
      {"link past the track's sectors", [](tDiskBuilder& d) { d.Sector(1, 0)[1] = 21; }, "",
       "sector link 1/21 lies outside the disk"},
      {"chain loops", [](tDiskBuilder& d) { d.Sector(1, 1)[0] = 1, d.Sector(1, 1)[1] = 0; }, "",
       "sector chain loops at 1/0"},
      {"directory loops", [](tDiskBuilder& d) { d.Sector(18, 1)[0] = 18, d.Sector(18, 1)[1] = 1; },
       "directory chain loops at 18/1", ""},
      {"directory leaves its track", [](tDiskBuilder& d) { d.Sector(18, 1)[0] = 19, d.Sector(18, 1)[1] = 0; },
       "directory leaves track 18 (link to 19/0)", ""},
      {"header points off the track", [](tDiskBuilder& d) { d.Sector(18, 0)[0] = 17; },
       "directory leaves track 18 (link to 17/1)", "", 0},
  };
  for (const tCase& c : cases) {
    tDiskBuilder disk(35);
    disk.WriteChain(Prg(0x801, Pattern(400, 2)), {{1, 0}, {1, 1}});
    disk.WriteChain(Prg(0x801, {0x20, 0xB1, 0xFF}), {{2, 0}});
    disk.Entry(0, 0x82, "ONE", 1, 0);
    disk.Entry(1, 0x82, "TWO", 2, 0);
    c.Damage(disk);
    const tRead read = Read(tKind::D64, disk.Image);
    EXPECT_EQ(read.Problem, c.Problem) << c.What;
    ASSERT_EQ(read.Programs.size(), c.Programs) << c.What;
    // With the header's link damaged there is no program to look at, and indexing the empty list
    // below would be undefined.
    if (read.Programs.empty()) continue;
    EXPECT_EQ(read.Programs[0].Error, c.ProgramError) << c.What;
    // TWO has its own chain on track 2, so damage to ONE or to the directory's onward link must
    // leave it whole.
    EXPECT_EQ(read.Programs[1].Error, "") << c.What;
    EXPECT_EQ(read.Programs[1].Bytes, Prg(0x801, {0x20, 0xB1, 0xFF})) << c.What;
  }
}

TEST(DiskImage, NeverFormatted) {
  // The size is valid but all bytes are zero, so the header at 18/0 links nowhere. A formatted
  // disk without entries, below, has a good link and is no error.
  EXPECT_EQ(Read(tKind::D64, tBytes(174848)).Problem, "no directory (the header's link is 0/0)");
  tDiskBuilder formatted(35);
  EXPECT_EQ(Read(tKind::D64, formatted.Image).Problem, "");
}

TEST(DiskImage, SizeThatNoDiskHas) {
  tBytes image(174848 - 1);
  EXPECT_EQ(Read(tKind::D64, image).Problem,
            "size 174847 is not a d64 image size (174848, 175531, 196608, 197376, 205312, 206114)");
  // The size is checked against the kind asked for, so a valid d64 image is still refused as a
  // d81.
  EXPECT_EQ(Read(tKind::D81, tDiskBuilder(35).Image).Problem, "size 174848 is not a d81 image size (819200, 822400)");
}

TEST(TapeImage, SizesFromAddressesCutAtTheNextEntry) {
  // Six slots put the start of the data at 64 + 6 * 32 = 256. FIRST then lies at 256, THIRD at 356
  // and SECOND at 396, after ten bytes of padding. The end address $C3C6 would make FIRST 48069
  // bytes long; the next entry's data at 356 cuts it to 100. THIRD has 40 bytes before SECOND, but
  // its true end address keeps it to 30.
  const tBytes first = Pattern(100, 1), second = Pattern(50, 2), third = Pattern(30, 3);
  // Slots: a wrong end address ($C3C6) on the first, a free slot, a true
  // end on the third, and the second entry's data last in the file.
  tBytes image = T64({{1, 0x0801, 0xC3C6, 0, "FIRST"}, {0, 0, 0, 0, ""}, {1, 0x1000, 0x1000 + 30, 0, "THIRD"},
                      {1, 0x2000, 0xC3C6, 0, "SECOND"}},
                     6);
  // Appends the data and writes its offset, low byte first, into bytes 8 to 11 of the slot. The
  // offset is taken before the insert, while the size of the image is still the place where the
  // data will begin. Slots count the free one too, so THIRD is slot 2.
  const auto place = [&](std::size_t slot, const tBytes& data) {
    const std::size_t offset = image.size();
    for (int i = 0; i < 4; ++i) image[64 + slot * 32 + 8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(offset >> (8 * i));
    image.insert(image.end(), data.begin(), data.end());
  };
  place(0, first);
  place(2, third);
  image.insert(image.end(), 10, 0xEE);  // padding that the true end address leaves out
  place(3, second);
  const tRead read = Read(tKind::T64, image);
  EXPECT_EQ(read.Problem, "");
  ASSERT_EQ(read.Programs.size(), 3u);
  EXPECT_EQ(read.Programs[0].Name, "FIRST");
  // Tape data carries no load address, so the reader must put the entry's start address in front
  // of it.
  EXPECT_EQ(read.Programs[0].Bytes, Prg(0x0801, first));
  EXPECT_EQ(read.Programs[1].Name, "THIRD");
  EXPECT_EQ(read.Programs[1].Bytes, Prg(0x1000, third));
  EXPECT_EQ(read.Programs[2].Name, "SECOND");
  EXPECT_EQ(read.Programs[2].Bytes, Prg(0x2000, second));  // cut at the end of the file
}

TEST(TapeImage, Damage) {
  tBytes pastEnd = T64({{1, 0x0801, 0x0900, 5000, "FAR"}}, 1);
  const tRead far = Read(tKind::T64, pastEnd);
  ASSERT_EQ(far.Programs.size(), 1u);
  EXPECT_EQ(far.Programs[0].Error, "data offset 5000 lies past the end of the image (96 bytes)");

  tBytes cut = T64({{1, 0x0801, 0x0900, 96, "A"}}, 1);
  // Byte $22 is the low byte of the slot count. The 96 bytes of the image have room for the header
  // and one slot.
  cut[0x22] = 3;  // three slots, but the file ends after one
  EXPECT_EQ(Read(tKind::T64, cut).Problem, "directory cut short after 1 of 3 entries");
  // Length is checked before the signature: 40 zero bytes count as cut short, while 64 zero bytes
  // are a whole header without a signature.
  EXPECT_EQ(Read(tKind::T64, tBytes(40, 0)).Problem, "T64 header cut short (40 bytes)");
  EXPECT_EQ(Read(tKind::T64, tBytes(64, 0)).Problem, "no T64 signature");
}

TEST(Lynx, EntriesOnBlockBoundariesLastNotPadded) {
  // Data starts on multiples of 254 bytes. The 602 bytes of ONE take three blocks, and the 256 of
  // TWO take two, with just two bytes in the second. THREE ends the file after 5 bytes, without
  // filling its block.
  const tBytes one = Prg(0x0801, Pattern(600, 4)), two = Prg(0x0801, Pattern(254, 5)), three = Prg(0xC000, {0x4C, 0xE2, 0xFC});
  const tRead read = Read(tKind::Lnx, Lynx({{"ONE", one}, {"TWO", two, 'S'}, {"THREE", three}}));
  EXPECT_EQ(read.Problem, "");
  ASSERT_EQ(read.Programs.size(), 3u);
  EXPECT_EQ(read.Programs[0].Name, "ONE");
  EXPECT_EQ(read.Programs[0].Bytes, one);
  EXPECT_EQ(read.Programs[1].Type, "SEQ");
  EXPECT_EQ(read.Programs[1].Bytes, two);
  EXPECT_EQ(read.Programs[2].Bytes, three);
}

TEST(Lynx, Damage) {
  tBytes cut = Lynx({{"ONE", Prg(0x801, Pattern(600, 4))}, {"TWO", Prg(0x801, Pattern(100, 1))}});
  // The directory takes one block and ONE three, so TWO starts at 4 * 254 = 1016. Losing 50 of its
  // 102 bytes leaves it short, while ONE stays whole.
  cut.resize(cut.size() - 50);
  const tRead read = Read(tKind::Lnx, cut);
  ASSERT_EQ(read.Programs.size(), 2u);
  EXPECT_EQ(read.Programs[0].Error, "");
  EXPECT_EQ(read.Programs[1].Error.rfind("data (102 bytes at offset 1016) lies past the end of the archive", 0), 0u)
      << read.Programs[1].Error;
  EXPECT_EQ(Read(tKind::Lnx, Prg(0x801, Pattern(300, 1))).Problem, "no Lynx signature (LYNX)");
  tBytes noEntries = Lynx({{"ONE", Prg(0x801, {1})}});
  noEntries.resize(60);
  // Cut inside the first block; the test asks for some error and leaves its wording open.
  EXPECT_NE(Read(tKind::Lnx, noEntries).Problem, "");
}

TEST(Pc64, HeaderThenProgram) {
  const tBytes program = Prg(0x0801, {0x20, 0xB1, 0xFF});
  // The extension .s00 makes the type SEQ although the kind is P00.
  const tRead read = Read(tKind::P00, P00("HELLO", program), "hello.s00");
  EXPECT_EQ(read.Problem, "");
  ASSERT_EQ(read.Programs.size(), 1u);
  EXPECT_EQ(read.Programs[0].Name, "HELLO");
  EXPECT_EQ(read.Programs[0].Type, "SEQ");
  EXPECT_EQ(read.Programs[0].Bytes, program);
  EXPECT_EQ(Read(tKind::P00, tBytes(25, 0)).Problem, "PC64 header cut short (25 of 26 bytes)");
  tBytes wrong = P00("X", program);
  // Byte 7 is the zero that ends "C64File", so the signature check must cover it as well.
  wrong[7] = 'x';
  EXPECT_EQ(Read(tKind::P00, wrong).Problem, "no PC64 signature (C64File)");
}

TEST(Cartridge, RomPacketsAsProgramsRamPacketsSkipped) {
  const tBytes low = Pattern(8192, 1), high = Pattern(8192, 2);
  for (std::uint32_t headerLength : {0x40u, 0x20u}) {
    // The fields are type, bank, address and data. Type 1 is RAM and gives no program, so the
    // second program comes from the third packet. The result must be the same for both header
    // lengths.
    const tRead read = Read(tKind::Crt, Crt({{0, 0, 0x8000, low}, {1, 0, 0xDE00, {}}, {0, 1, 0xA000, high}}, headerLength));
    EXPECT_EQ(read.Problem, "");
    ASSERT_EQ(read.Programs.size(), 2u);
    EXPECT_EQ(read.Programs[0].Name, "bank 0 $8000");
    EXPECT_EQ(read.Programs[0].Type, "CHIP");
    EXPECT_EQ(read.Programs[0].Bytes, Prg(0x8000, low));
    EXPECT_EQ(read.Programs[1].Name, "bank 1 $A000");
    EXPECT_EQ(read.Programs[1].Bytes, Prg(0xA000, high));
  }
}

TEST(Cartridge, Damage) {
  // The image is 64 bytes of header, 16 of packet header and 64 of data, 144 in all. The packet at
  // offset 64 therefore has length 80 and ends exactly with the file, so one byte less already
  // breaks it.
  const tBytes good = Crt({{0, 0, 0x8000, Pattern(64, 1)}});
  tBytes cutHeader(good.begin(), good.begin() + 0x40 + 10);
  EXPECT_EQ(Read(tKind::Crt, cutHeader).Problem, "CHIP packet header cut short at offset 64");
  tBytes cutData(good.begin(), good.end() - 1);
  EXPECT_EQ(Read(tKind::Crt, cutData).Problem, "CHIP packet length 80 at offset 64 does not fit the file");
  tBytes romTooLarge = good;
  romTooLarge[0x40 + 14] = 0x10;  // ROM size $1040 in a packet of 80 bytes
  // The packet's own length is still good, so the error belongs to this program and not to the
  // whole image.
  const tRead rom = Read(tKind::Crt, romTooLarge);
  ASSERT_EQ(rom.Programs.size(), 1u);
  EXPECT_EQ(rom.Programs[0].Error, "ROM size 4160 does not fit its CHIP packet at offset 64 (80 bytes)");
  tBytes notChip = good;
  notChip[0x40] = 'X';
  EXPECT_EQ(Read(tKind::Crt, notChip).Problem, "no CHIP packet at offset 64");
  tBytes longHeader = good;
  // The header length is stored high byte first in $10 to $13, so this turns $40 into $1040, which
  // is 4160.
  longHeader[0x12] = 0x10;
  EXPECT_EQ(Read(tKind::Crt, longHeader).Problem, "CRT header length 4160 exceeds the file (144 bytes)");
  EXPECT_EQ(Read(tKind::Crt, tBytes(20, 0)).Problem, "CRT header cut short (20 of 64 bytes)");
}

}  // namespace
}  // namespace kavrocheck
