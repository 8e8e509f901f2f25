// Everything the scanner needs per candidate position, derived from the
// reference tables and the decode table when the program is compiled:
//  - a direct index from an operand to its table entry, so that a lookup
//    costs two loads instead of a search (the entry found is the same, since
//    no address occurs twice in one table);
//  - every possible hit with its facts: opcode, operand, table and entry,
//    compatible or not, and the counter it raises. How a front end shows a
//    hit is its own business.
// Nothing here is built at run time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "checker/DecodeTable.h"
#include "checker/ReferenceTables.h"

namespace checker {

// The five hit counters of a run, by the name the summary prints them under.
enum tCounter : std::uint8_t {
  IncompatibleCalls,
  IncompatibleAddresses,
  CompatibleCalls,
  CompatibleAddresses,
  ZeroPageHits,
  NotCounted,  // a zero-page entry marked incompatible: never reported
};
inline constexpr std::size_t CounterCount = 5;

constexpr std::span<const tCalls> TableFor(tLookup lookup) {
  switch (lookup) {
    case tLookup::Call: return CallTable;
    case tLookup::ZeroPage: return ZeroPageTable;
    case tLookup::Address: return AddressTable;
  }
  return {};
}

constexpr tCounter CounterFor(tLookup lookup, const tCalls& entry) {
  switch (lookup) {
    case tLookup::Call: return entry.Compatible ? CompatibleCalls : IncompatibleCalls;
    case tLookup::Address: return entry.Compatible ? CompatibleAddresses : IncompatibleAddresses;
    case tLookup::ZeroPage: return entry.Compatible ? ZeroPageHits : NotCounted;
  }
  return NotCounted;
}

// Operand to table entry for all three tables: one 256-byte page, indexed
// by the low byte, per distinct high byte of a table (the zero-page table's
// one-byte operands have the single page of high byte 0).
constexpr std::size_t CountHighBytes(std::span<const tCalls> table) {
  std::array<bool, 256> seen{};
  std::size_t count = 0;
  for (const tCalls& entry : table) {
    bool& s = seen[entry.Address >> 8];
    if (!s) ++count;
    s = true;
  }
  return count;
}

inline constexpr tLookup LookupKinds[] = {tLookup::Call, tLookup::ZeroPage, tLookup::Address};

constexpr std::size_t CountPages() {
  std::size_t pages = 0;
  for (tLookup lookup : LookupKinds) pages += CountHighBytes(TableFor(lookup));
  return pages;
}

struct tOperandIndex {
  // [lookup kind][high byte] -> page; page 0 is empty and stands for every
  // high byte that no entry has, so that a lookup needs no test between its
  // two steps.
  std::array<std::array<std::uint8_t, 256>, std::size(LookupKinds)> PageOf{};
  // [page][low byte] -> entry index + 1; 0: no entry
  std::array<std::array<std::uint8_t, 256>, 1 + CountPages()> EntryOf{};
};

constexpr tOperandIndex BuildOperandIndex() {
  tOperandIndex index{};
  std::size_t pages = 0;
  for (tLookup lookup : LookupKinds) {
    const std::span<const tCalls> table = TableFor(lookup);
    auto& pageOf = index.PageOf[static_cast<std::size_t>(lookup)];
    for (const tCalls& entry : table) {
      std::uint8_t& page = pageOf[entry.Address >> 8];
      if (page == 0) page = static_cast<std::uint8_t>(++pages);
    }
    // Backwards, so that the first entry in table order wins.
    for (std::size_t i = table.size(); i-- > 0;) {
      const std::uint16_t address = table[i].Address;
      index.EntryOf[pageOf[address >> 8]][address & 0xFF] = static_cast<std::uint8_t>(i + 1);
    }
  }
  return index;
}

inline constexpr tOperandIndex OperandIndex = BuildOperandIndex();

// One possible hit: an opcode of the decode table with an entry of its table.
struct tHit {
  tCounter Counter;
  std::uint8_t Opcode;
  std::uint8_t InstrKind;  // index into Mnemonics
  tLookup Lookup;          // the table searched
  std::uint8_t Entry;      // index in that table
  bool Compatible;
  std::uint16_t Operand;   // the entry's address; one byte for the zero-page forms
};

constexpr std::size_t CountHits() {
  std::size_t count = 0;
  for (const tOpcode& row : DecodeTable) count += TableFor(row.Lookup).size();
  return count;
}

struct tHitCatalogue {
  std::array<tHit, CountHits()> Hits{};
  std::array<std::uint16_t, std::size(DecodeTable)> FirstHit{};  // per decode-table row
  std::array<std::uint8_t, 256> RowOf{};                         // opcode -> row + 1

  constexpr std::size_t IndexOf(const tHit& hit) const { return static_cast<std::size_t>(&hit - Hits.data()); }
};

constexpr tHitCatalogue BuildHitCatalogue() {
  tHitCatalogue catalogue{};
  std::size_t hit = 0;
  for (std::size_t row = 0; row < std::size(DecodeTable); ++row) {
    const tOpcode& opcode = DecodeTable[row];
    catalogue.RowOf[opcode.Opcode] = static_cast<std::uint8_t>(row + 1);
    catalogue.FirstHit[row] = static_cast<std::uint16_t>(hit);
    const std::span<const tCalls> table = TableFor(opcode.Lookup);
    for (std::size_t entry = 0; entry < table.size(); ++entry, ++hit) {
      const tCalls& e = table[entry];
      const bool zeroPage = opcode.Lookup == tLookup::ZeroPage;
      catalogue.Hits[hit] = {CounterFor(opcode.Lookup, e),
                             opcode.Opcode,
                             opcode.InstrKind,
                             opcode.Lookup,
                             static_cast<std::uint8_t>(entry),
                             e.Compatible != 0,
                             zeroPage ? static_cast<std::uint16_t>(e.Address & 0xFF) : e.Address};
    }
  }
  return catalogue;
}

inline constexpr tHitCatalogue HitCatalogue = BuildHitCatalogue();

constexpr std::string_view MnemonicOf(const tHit& hit) { return Mnemonics[hit.InstrKind]; }
constexpr std::string_view NameOf(const tHit& hit) { return TableFor(hit.Lookup)[hit.Entry].Name; }

// The hit for the opcode at p[0] with its operand bytes p[1] (low) and
// p[2] (high), or -1 when the opcode is not checked or no entry matches.
// Each kind of instruction searches its own table only; a zero-page operand
// is the low byte alone.
constexpr int FindHit(const std::uint8_t* p) {
  const unsigned row = HitCatalogue.RowOf[p[0]];
  if (row == 0) return -1;
  const tLookup lookup = DecodeTable[row - 1].Lookup;
  const unsigned high = lookup == tLookup::ZeroPage ? 0u : p[2];
  const unsigned page = OperandIndex.PageOf[static_cast<std::size_t>(lookup)][high];
  const unsigned entry = OperandIndex.EntryOf[page][p[1]];
  if (entry == 0) return -1;
  return static_cast<int>(HitCatalogue.FirstHit[row - 1] + entry - 1);
}

}  // namespace checker
