#include "emulator/C64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace emulator {
namespace {

struct tMachine {
  std::unique_ptr<tC64> C64 = std::make_unique<tC64>();
  tCpu6510<tC64> Cpu{*C64};
  // What a store or load by an absolute address does.
  void Store(std::uint16_t a, std::uint8_t v) {
    if (C64->IsIo(a)) {
      C64->WriteIo(a, v, 0);
    } else {
      C64->Write(a, v, 0);
    }
  }
  std::uint8_t Load(std::uint16_t a) { return C64->IsIo(a) ? C64->ReadIo(a, 0) : C64->Ram[a]; }
};

// A JSR into the KERNAL returns at once with carry clear, and the run stops
// after it, telling where the call was.
TEST(C64, KernalCallsReturnAtOnceWithCarryClear) {
  tMachine m;
  const std::uint8_t code[] = {0x38, 0x20, 0xD2, 0xFF, 0xEA};  // SEC, JSR $FFD2
  std::copy(std::begin(code), std::end(code), m.C64->Ram.begin() + 0xC000);
  m.Cpu.SetRegisters({.Pc = 0xC000, .Sp = 0xFF});
  EXPECT_EQ(m.Cpu.Run(1000), tStop::Bus);
  EXPECT_EQ(m.C64->Event().Kind, tEvent::CalledKernal);
  EXPECT_EQ(m.C64->Event().Pc, 0xC001);
  EXPECT_EQ(m.Cpu.Registers().Pc, 0xC004);
  EXPECT_EQ(m.Cpu.Registers().P & flag::C, 0);
  EXPECT_EQ(m.Cpu.Registers().Sp, 0xFF);
}

// The ROMs and I/O as $01's three low bits show them.
TEST(C64, BanksByTheCpuPort) {
  struct tBanking {
    std::uint8_t Port;
    bool Basic, Kernal, Io;
  };
  for (const tBanking& b : {tBanking{0x37, true, true, true}, tBanking{0x36, false, true, true},
                            tBanking{0x35, false, false, true}, tBanking{0x34, false, false, false},
                            tBanking{0x33, true, true, false}, tBanking{0x30, false, false, false}}) {
    tMachine m;
    m.Store(0x0001, b.Port);
    EXPECT_EQ(m.C64->BasicVisible(), b.Basic) << int{b.Port};
    EXPECT_EQ(m.C64->KernalVisible(), b.Kernal) << int{b.Port};
    EXPECT_EQ(m.C64->IoVisible(), b.Io) << int{b.Port};
    // Writes to visible I/O leave the RAM beneath alone; ROM areas read RAM.
    m.Store(0xD020, 0x05);
    EXPECT_EQ(m.C64->Ram[0xD020], b.Io ? 0 : 5) << int{b.Port};
    m.Store(0xE000, 0x42);
    EXPECT_EQ(m.Load(0xE000), 0x42);
  }
  // A line set as input reads as 1: with $00 = 0, all three are high.
  tMachine m;
  m.Store(0x0001, 0x30);
  m.Store(0x0000, 0x00);
  EXPECT_TRUE(m.C64->BasicVisible() && m.C64->KernalVisible() && m.C64->IoVisible());
}

// An instruction whose bytes lie in visible I/O reads them as data is read
// there: its operand at $D011, a raster register, ends the run after it.
// With I/O banked out the same bytes run from RAM, and nothing happens.
TEST(C64, InstructionsInIoReadTheirBytesFromIo) {
  for (const bool io : {true, false}) {
    tMachine m;
    const std::uint8_t code[] = {0xA9, 0x35, 0x85, 0x01,  // LDA #$35 / STA $01: I/O in
                                 0xA9, 0xA9, 0x8D, 0x10, 0xD0,  // LDA #$A9 / STA $D010: LDA # there
                                 0x4C, 0x10, 0xD0};             // JMP $D010
    std::copy(std::begin(code), std::end(code), m.C64->Ram.begin() + 0xC000);
    if (!io) {
      // All RAM, and LDA #$42 already in it: no store marks it written.
      m.C64->Ram[0xC001] = 0x34;
      m.C64->Ram[0xC006] = 0xAD;  // LDA $D010 instead of the store
      m.C64->Ram[0xD010] = 0xA9;
    }
    m.C64->Ram[0xD011] = 0x42;
    m.Cpu.SetRegisters({.Pc = 0xC000, .Sp = 0xFF});
    const tStop stop = m.Cpu.Run(16);  // up to the instruction at $D010
    EXPECT_EQ(m.Cpu.Registers().Pc, 0xD012) << io;
    if (io) {
      EXPECT_EQ(stop, tStop::Bus);
      EXPECT_EQ(m.C64->Event().Kind, tEvent::ReadRaster);
      EXPECT_EQ(m.C64->Event().Pc, 0xD010);
      EXPECT_EQ(m.Cpu.Registers().A, 0x00);  // the raster register as written: never
    } else {
      EXPECT_EQ(stop, tStop::Budget);
      EXPECT_EQ(m.C64->Event().Kind, tEvent::None);
      EXPECT_EQ(m.Cpu.Registers().A, 0x42);
    }
  }
}

TEST(C64, WrittenBytesAreForgottenForGood) {
  // Forget begins a new generation of marks; after 255 of them the marks
  // start over, and no byte written long ago may count as written again.
  tMachine m;
  m.Store(0x1000, 0x01);
  EXPECT_TRUE(m.C64->Written(0x1000));
  for (int i = 1; i <= 600; ++i) {
    m.C64->Forget();
    ASSERT_FALSE(m.C64->Written(0x1000)) << "after " << i;
    if (i % 100 == 0) {
      m.Store(0x2000, 0x02);
      EXPECT_TRUE(m.C64->Written(0x2000)) << "after " << i;
    }
  }
  m.C64->Reset();
  EXPECT_FALSE(m.C64->Written(0x2000));
}

// The stretch of written bytes around an address, as the machine keeps it
// while bytes are written, is what looking at every byte's mark finds:
// written upwards, downwards, in from both ends, two runs joined by the
// byte between them, at random, and across a Forget().
TEST(C64, WrittenRunsAreTheStretchesOfWrittenBytes) {
  constexpr std::uint16_t Low = LowestProgramAddress - 8, High = 0x0480;
  std::vector<std::vector<std::uint16_t>> orders(5);
  for (std::uint16_t a = Low; a < High; ++a) orders[0].push_back(a);
  for (std::uint16_t a = High; a-- > Low;) orders[1].push_back(a);
  for (std::uint16_t k = 0; k < (High - Low) / 2; ++k) {
    orders[2].push_back(static_cast<std::uint16_t>(Low + k));
    orders[2].push_back(static_cast<std::uint16_t>(High - 1 - k));
  }
  for (std::uint16_t a = Low; a < High; a += 2) orders[3].push_back(a);
  for (std::uint16_t a = Low + 1; a < High; a += 2) orders[3].push_back(a);
  orders[4] = orders[0];
  std::shuffle(orders[4].begin(), orders[4].end(), std::mt19937(6502));
  tMachine m;
  for (const std::vector<std::uint16_t>& order : orders) {
    m.C64->Forget();
    for (const std::uint16_t written : order) {
      m.Store(written, 0xEA);
      for (std::uint16_t a = LowestProgramAddress; a < High; ++a) {
        if (!m.C64->Written(a)) continue;
        std::uint16_t first = a, last = a;
        while (first > LowestProgramAddress && m.C64->Written(static_cast<std::uint16_t>(first - 1))) --first;
        while (m.C64->Written(static_cast<std::uint16_t>(last + 1))) ++last;
        ASSERT_EQ(m.C64->WrittenRun(a), std::make_pair(first, last))
            << "at " << a << " after writing " << written << " in order " << (&order - orders.data());
      }
    }
  }
}

}  // namespace
}  // namespace emulator
