// A deliberately simple model of the scan, kept apart from the program's
// scanner to check it: the step machine of Prime1, Prime2, Decode and the
// three match states, one byte a step through ReadNextByte, and a linear
// search of the tables in table order. Slow on purpose; nothing shared with
// the program but the reference tables.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "checker/HitReporter.h"
#include "checker/ReferenceTables.h"

namespace kavroscan::testing {
using namespace checker;

struct tModelResult {
  std::string Lines;
  tHitCounters Counters{};
};

inline tModelResult RunStepModel(std::span<const std::uint8_t> file, tCheckMode mode) {
  tModelResult result;
  std::size_t position = 0;
  std::uint64_t BytesRead = 0;
  bool AtEnd = false;
  // Past the end it delivers 0 and sets AtEnd but leaves BytesRead alone, so offsets count real
  // bytes only.
  auto ReadNextByte = [&]() -> std::uint8_t {
    if (position == file.size()) {
      AtEnd = true;
      return 0;
    }
    ++BytesRead;
    return file[position++];
  };

  enum tScanState { Prime1, Prime2, Decode, MatchCall, MatchZeroPage, MatchAddress };
  struct tDecodeRow {
    std::uint8_t Opcode, InstrKind;
    tScanState Next;
  };
  static constexpr tDecodeRow Rows[] = {
      {0x20, 1, MatchCall},     {0x4C, 0, MatchCall},     {0x84, 3, MatchZeroPage}, {0x85, 2, MatchZeroPage},
      {0x86, 4, MatchZeroPage}, {0x8C, 3, MatchAddress},  {0x8D, 2, MatchAddress},  {0x8E, 4, MatchAddress},
      {0xC6, 6, MatchZeroPage}, {0xCE, 6, MatchAddress},  {0xE6, 5, MatchZeroPage}, {0xEE, 5, MatchAddress},
  };

  std::uint8_t Window[3] = {0, 0, 0};
  std::uint8_t InstrKind = 0;
  // The window slides by one byte: Window[0] is the possible opcode, Window[1] and Window[2] the
  // operand, low byte first.
  auto ShiftAndRead = [&] {
    Window[0] = Window[1];
    Window[1] = Window[2];
    Window[2] = ReadNextByte();
  };
  auto WriteHit = [&](const tCalls& entry, bool zeroPage) {
    char line[96];
    // The offset in the file of Window[0]. A match state runs only after three real bytes were
    // read, so this cannot wrap: for a file 20 BA FF, BytesRead is 3 and the offset 0.
    const auto offset = static_cast<unsigned long long>(BytesRead - 3);
    if (zeroPage) {
      // Two digits and five spaces here take the same width as four digits and three spaces below,
      // so the names line up.
      std::snprintf(line, sizeof line, "$%04llX  %s $%02X     ;", offset, std::string(Mnemonics[InstrKind]).c_str(),
                    entry.Address & 0xFF);
    } else {
      std::snprintf(line, sizeof line, "$%04llX  %s $%04X   ;", offset, std::string(Mnemonics[InstrKind]).c_str(),
                    entry.Address);
    }
    result.Lines += line;
    result.Lines += entry.Name;
    result.Lines += "\r\n";
  };
  // Call and address lookups: low byte first, then the high byte.
  auto MatchAbsolute = [&](std::span<const tCalls> table, tCounter incompatible, tCounter compatible) {
    for (const tCalls& entry : table) {
      if ((entry.Address & 0xFF) != Window[1] || (entry.Address >> 8) != Window[2]) continue;
      if (mode.CheckIncompatible && entry.Compatible == 0) {
        WriteHit(entry, false);
        ++result.Counters[incompatible];
      } else if (mode.CheckCompatible && entry.Compatible == 1) {
        WriteHit(entry, false);
        ++result.Counters[compatible];
      }
      // The first entry with this address settles the lookup, even when the mode keeps it from
      // being reported.
      return;
    }
  };

  tScanState ScanState = Prime1;
  do {
    switch (ScanState) {
      case Prime1:
        ShiftAndRead();
        ScanState = Prime2;
        break;
      case Prime2:
        ShiftAndRead();
        ScanState = Decode;
        break;
      case Decode:
        // One byte a step, also after a match, so overlapping instructions are all tried: 20 20 BA
        // FF looks up $BA20, then $FFBA. Without a matching row the state stays Decode.
        ShiftAndRead();
        for (const tDecodeRow& row : Rows) {
          if (row.Opcode == Window[0]) {
            InstrKind = row.InstrKind;
            ScanState = row.Next;
          }
        }
        break;
      case MatchCall:
        MatchAbsolute(CallTable, IncompatibleCalls, CompatibleCalls);
        ScanState = Decode;
        break;
      case MatchAddress:
        MatchAbsolute(AddressTable, IncompatibleAddresses, CompatibleAddresses);
        ScanState = Decode;
        break;
      case MatchZeroPage:
        for (const tCalls& entry : ZeroPageTable) {
          // Window[2] already belongs to what follows the instruction and plays no part here.
          if ((entry.Address & 0xFF) != Window[1]) continue;
          if (mode.CheckCompatible && entry.Compatible == 1) {
            WriteHit(entry, true);
            ++result.Counters[ZeroPageHits];
          }
          // Leaves only the table loop; the state is still set back to Decode below.
          break;
        }
        ScanState = Decode;
        break;
    }
  } while (!AtEnd);
  // The end is tested after each step, so a match state chosen on the read that hit the end never
  // runs: 85 BA as the last two bytes gives no hit.
  return result;
}

}  // namespace kavroscan::testing
