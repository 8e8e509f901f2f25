/*
 * Checks the way from instruction bytes to a report line: chosen table entries first, then the
 * index behind FindHit, then the line texts built ahead. A plain first-match search over the
 * tables is the yardstick, so FindHit is compared with the data it must agree with. FindHit takes
 * three bytes, the opcode and then the operand low byte first, and gives an index into
 * HitCatalogue.Hits or -1. The hit found there leads on to the table entry, the counter and the
 * text in HitLines.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <span>

#include "checker/HitCatalogue.h"
#include "driver/HitLines.h"
#include "checker/ReferenceTables.h"

namespace kavroscan {
using namespace checker;
namespace {

// The search the tables are defined by: first entry in table order.
int LinearSearch(std::span<const tCalls> table, std::uint16_t operand) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Returning at the first match makes the lower index win should an address be listed twice.
    // FindHit is held to the same choice below.
    if (table[i].Address == operand) return static_cast<int>(i);
  }
  return -1;
}

// A name does not identify an entry: "direct LOAD" stands at index 34 for $F49E with flag 1, and
// at index 29 for $F4A5 with flag 0. Index, flag and name are therefore pinned together.
TEST(ReferenceTables, EntriesUsersRelyOn) {
  struct tCase {
    std::span<const tCalls> Table;
    std::uint16_t Operand;
    int Index;
    int Compatible;
    const char* Name;
  };
  const tCase cases[] = {
      {CallTable, 0xF49E, 34, 1, "direct LOAD"},       {CallTable, 0xF4A5, 29, 0, "direct LOAD"},
      {CallTable, 0xF5DD, 36, 1, "direct SAVE"},       {CallTable, 0xF5ED, 30, 0, "direct SAVE"},
      {CallTable, 0xFFB1, 4, 0, "LISTEN"},             {CallTable, 0xFE00, 40, 1, "direct SETLFS"},
      {AddressTable, 0x0318, 34, 1, "NMI vector low"}, {AddressTable, 0x0319, 35, 1, "NMI vector high"},
      {AddressTable, 0x0316, 32, 0, "BRK vector low"}, {AddressTable, 0x0325, 47, 0, "CHRIN vecotr high"},
      {AddressTable, 0x00B9, 0, 1, "secondary address"}, {ZeroPageTable, 0x00B9, 0, 1, "secondary address"},
      {ZeroPageTable, 0x00BA, 1, 1, "device number"},  {AddressTable, 0x0276, 31, 0, "sec. address table [9]"},
  };
  for (const tCase& c : cases) {
    const int index = LinearSearch(c.Table, c.Operand);
    // Has to be an ASSERT: a missing operand gives -1, which the casts below would turn into a
    // huge index.
    ASSERT_EQ(index, c.Index) << std::hex << c.Operand;
    EXPECT_EQ(c.Table[static_cast<std::size_t>(index)].Compatible, c.Compatible) << std::hex << c.Operand;
    EXPECT_EQ(c.Table[static_cast<std::size_t>(index)].Name, c.Name) << std::hex << c.Operand;
  }
  EXPECT_EQ(LinearSearch(AddressTable, 0x032E), -1);
  EXPECT_EQ(LinearSearch(AddressTable, 0x032F), -1);
  // The compatible NMI vector at $0318 and $0319 lies just below this range. Addresses without an
  // entry, such as $032E, are passed over.
  for (std::uint16_t vector = 0x031A; vector <= 0x0333; ++vector) {
    const int index = LinearSearch(AddressTable, vector);
    if (index >= 0) {
      EXPECT_EQ(AddressTable[static_cast<std::size_t>(index)].Compatible, 0) << std::hex << vector;
    }
  }
  // InstrKind is used as an index into Mnemonics, so a changed order would put wrong mnemonics
  // into the lines.
  EXPECT_EQ(Mnemonics[3], "STY");
  EXPECT_EQ(Mnemonics[4], "STX");
}

// The derived index must find exactly what the table search finds, for
// every operand of every checked opcode.
TEST(ReferenceTables, DerivedLookupAgreesWithTableSearch) {
  for (const tOpcode& row : DecodeTable) {
    const std::span<const tCalls> table = TableFor(row.Lookup);
    for (unsigned operand = 0; operand < 65536; ++operand) {
      const std::uint8_t bytes[3] = {row.Opcode, static_cast<std::uint8_t>(operand & 0xFF),
                                     static_cast<std::uint8_t>(operand >> 8)};
      // Zero-page instructions have one operand byte. For operand 0x12BA the entry sought is 0xBA;
      // 0x12 is just the byte that follows and must not change the result.
      const auto sought = static_cast<std::uint16_t>(row.Lookup == tLookup::ZeroPage ? operand & 0xFF : operand);
      const int entry = LinearSearch(table, sought);
      const int hit = FindHit(bytes);
      if (entry < 0) {
        ASSERT_EQ(hit, -1) << std::hex << int{row.Opcode} << " " << operand;
        continue;
      }
      ASSERT_GE(hit, 0) << std::hex << int{row.Opcode} << " " << operand;
      const tHit& h = HitCatalogue.Hits[static_cast<std::size_t>(hit)];
      ASSERT_EQ(h.Entry, entry);
      ASSERT_EQ(h.InstrKind, row.InstrKind);
      ASSERT_EQ(h.Counter, CounterFor(row.Lookup, table[static_cast<std::size_t>(entry)]));
    }
  }
  // The other direction: an opcode with no row in DecodeTable must find nothing, even when a call
  // address follows it.
  for (unsigned opcode = 0; opcode < 256; ++opcode) {
    bool checked = false;
    for (const tOpcode& row : DecodeTable) checked |= row.Opcode == opcode;
    if (checked) continue;
    for (const tCalls& entry : CallTable) {
      const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(opcode), static_cast<std::uint8_t>(entry.Address),
                                     static_cast<std::uint8_t>(entry.Address >> 8)};
      ASSERT_EQ(FindHit(bytes), -1) << opcode;
    }
  }
}

// Each prepared line text is the line the pieces make.
TEST(ReferenceTables, PreparedLineTextsSpellEachHit) {
  for (const tOpcode& row : DecodeTable) {
    const std::span<const tCalls> table = TableFor(row.Lookup);
    for (std::size_t entry = 0; entry < table.size(); ++entry) {
      const auto address = table[entry].Address;
      std::string expected = "  " + std::string(Mnemonics[row.InstrKind]) + " $";
      char digits[8];
      // Two digits with five spaces and four digits with three both put the semicolon in the same
      // column.
      if (row.Lookup == tLookup::ZeroPage) {
        std::snprintf(digits, sizeof digits, "%02X", address & 0xFF);
        expected += std::string(digits) + "     ;";
      } else {
        std::snprintf(digits, sizeof digits, "%04X", address);
        expected += std::string(digits) + "   ;";
      }
      expected += std::string(table[entry].Name) + "\r\n";
      const std::uint8_t bytes[3] = {row.Opcode, static_cast<std::uint8_t>(address & 0xFF),
                                     static_cast<std::uint8_t>(address >> 8)};
      const int hit = FindHit(bytes);
      ASSERT_GE(hit, 0);
      EXPECT_EQ(HitLines.TextOf(HitCatalogue.Hits[static_cast<std::size_t>(hit)]), expected);
    }
  }
}

}  // namespace
}  // namespace kavroscan
