// The fixed Commodore 64 reference data that the scanner matches operands
// against: KERNAL jump-table entries, entry points inside the KERNAL ROM,
// zero-page variables, RAM tables and RAM vectors, each marked compatible (1)
// or incompatible (0) with KAVRO. The order of the entries is part of the
// program: a search runs from the first entry to the last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace checker {

struct tCalls {
  std::uint16_t Address;
  std::uint8_t Compatible;  // 1 compatible with KAVRO, 0 incompatible
  std::string_view Name;    // shown at the end of a hit line
};

// Indexed by the instruction kind that the decoder finds (0 to 6).
inline constexpr std::string_view Mnemonics[] = {
    "JMP", "JSR", "STA", "STY", "STX", "INC", "DEC",
};

// Operands of JMP and JSR absolute.
inline constexpr tCalls CallTable[] = {
    // KERNAL jump-table entry, then the routine's own code in ROM.
    {0xFF8A, 0, "RESTOR"},
    {0xFD15, 0, "direct RESTOR"},
    {0xFF8D, 0, "VECTOR"},
    {0xFD1A, 0, "direct VECTOR"},
    {0xFFB1, 0, "LISTEN"},
    {0xED0C, 0, "direct LISTEN"},
    {0xFF93, 0, "SECOND"},
    {0xEDB9, 0, "direct SECOND"},
    {0xFFB4, 0, "TALK"},
    {0xED09, 0, "direct TALK"},
    {0xFF96, 0, "TKSA"},
    {0xEDC7, 0, "direct TKSA"},
    {0xFFA5, 0, "ACPTR"},
    {0xEE13, 0, "direct ACPTR"},
    {0xFFA8, 0, "CIOUT"},
    {0xEDDD, 0, "direct CIOUT"},
    {0xFFAB, 0, "UNTLK"},
    {0xEDEF, 0, "direct UNTLK"},
    {0xFFAE, 0, "UNLSN"},
    {0xEDFE, 0, "direct UNLSN"},
    // ROM entry points whose jump-table entry is not checked.
    {0xF3D5, 0, "direct serial OPEN"},
    {0xF642, 0, "direct serial CLOSE"},
    {0xF34A, 0, "direct OPEN"},
    {0xF291, 0, "direct CLOSE"},
    {0xF20E, 0, "direct CHKIN"},
    {0xF250, 0, "direct CHKOUT"},
    {0xF157, 0, "direct CHRIN"},
    {0xF13E, 0, "direct GETIN"},
    {0xF1CA, 0, "direct CHROUT"},
    {0xF4A5, 0, "direct LOAD"},
    {0xF5ED, 0, "direct SAVE"},
    {0xF32F, 0, "direct CLALL"},
    {0xF333, 0, "direct CLRCHN"},
    // The routines KAVRO supports: jump-table entry, then ROM code.
    {0xFFD5, 1, "LOAD"},
    {0xF49E, 1, "direct LOAD"},
    {0xFFD8, 1, "SAVE"},
    {0xF5DD, 1, "direct SAVE"},
    {0xFFBD, 1, "SETNAM"},
    {0xFDF9, 1, "direct SETNAM"},
    {0xFFBA, 1, "SETLFS"},
    {0xFE00, 1, "direct SETLFS"},
};

// One-byte operands of the zero-page forms of STA, STX, STY, INC and DEC.
inline constexpr tCalls ZeroPageTable[] = {
    {0x00B9, 1, "secondary address"},
    {0x00BA, 1, "device number"},
};

// Operands of the absolute forms of STA, STX, STY, INC and DEC.
inline constexpr tCalls AddressTable[] = {
    {0x00B9, 1, "secondary address"},
    {0x00BA, 1, "device number"},
    // Logical file table: one entry per byte.
    {0x0259, 0, "file number table [0]"},
    {0x025A, 0, "file number table [1]"},
    {0x025B, 0, "file number table [2]"},
    {0x025C, 0, "file number table [3]"},
    {0x025D, 0, "file number table [4]"},
    {0x025E, 0, "file number table [5]"},
    {0x025F, 0, "file number table [6]"},
    {0x0260, 0, "file number table [7]"},
    {0x0261, 0, "file number table [8]"},
    {0x0262, 0, "file number table [9]"},
    {0x0263, 0, "device number table [0]"},
    {0x0264, 0, "device number table [1]"},
    {0x0265, 0, "device number table [2]"},
    {0x0266, 0, "device number table [3]"},
    {0x0267, 0, "device number table [4]"},
    {0x0268, 0, "device number table [5]"},
    {0x0269, 0, "device number table [6]"},
    {0x026A, 0, "device number table [7]"},
    {0x026B, 0, "device number table [8]"},
    {0x026C, 0, "device number table [9]"},
    {0x026D, 0, "sec. address table [0]"},
    {0x026E, 0, "sec. address table [1]"},
    {0x026F, 0, "sec. address table [2]"},
    {0x0270, 0, "sec. address table [3]"},
    {0x0271, 0, "sec. address table [4]"},
    {0x0272, 0, "sec. address table [5]"},
    {0x0273, 0, "sec. address table [6]"},
    {0x0274, 0, "sec. address table [7]"},
    {0x0275, 0, "sec. address table [8]"},
    {0x0276, 0, "sec. address table [9]"},
    // RAM vectors, low byte then high byte; $032E/$032F are not checked.
    {0x0316, 0, "BRK vector low"},
    {0x0317, 0, "BRK vector high"},
    {0x0318, 1, "NMI vector low"},
    {0x0319, 1, "NMI vector high"},
    {0x031A, 0, "OPEN vector low"},
    {0x031B, 0, "OPEN vector high"},
    {0x031C, 0, "CLOSE vector low"},
    {0x031D, 0, "CLOSE vector high"},
    {0x031E, 0, "CHKIN vector low"},
    {0x031F, 0, "CHKIN vector high"},
    {0x0320, 0, "CHKOUT vector low"},
    {0x0321, 0, "CHKOUT vector high"},
    {0x0322, 0, "CLRCHN vector low"},
    {0x0323, 0, "CLRCHN vector high"},
    {0x0324, 0, "CHRIN vector low"},
    {0x0325, 0, "CHRIN vecotr high"},  // sic: the name users know
    {0x0326, 0, "CHROUT vector low"},
    {0x0327, 0, "CHROUT vector high"},
    {0x0328, 0, "STOP vector low"},
    {0x0329, 0, "STOP vector high"},
    {0x032A, 0, "GETIN vector low"},
    {0x032B, 0, "GETIN vector high"},
    {0x032C, 0, "CLALL vector low"},
    {0x032D, 0, "CLALL vector high"},
    {0x0330, 0, "LOAD vector low"},
    {0x0331, 0, "LOAD vector high"},
    {0x0332, 0, "SAVE vector low"},
    {0x0333, 0, "SAVE vector high"},
};

static_assert(std::size(Mnemonics) == 7);
static_assert(std::size(CallTable) == 41);
static_assert(std::size(ZeroPageTable) == 2);
static_assert(std::size(AddressTable) == 60);

// The scanner and the hit lines rely on these properties of the data.
namespace table_checks {
template <std::size_t N>
constexpr bool WellFormed(const tCalls (&table)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    const tCalls& entry = table[i];
    if (entry.Compatible > 1 || entry.Name.size() < 4 || entry.Name.size() > 23) return false;
    for (char c : entry.Name) {
      if (c < 0x20 || c > 0x7E) return false;
    }
    for (std::size_t j = i + 1; j < N; ++j) {
      if (table[j].Address == entry.Address) return false;  // a search finds one entry at most
    }
  }
  return true;
}
template <std::size_t N>
constexpr bool AllZeroPage(const tCalls (&table)[N]) {
  for (const tCalls& entry : table) {
    if (entry.Address > 0xFF) return false;
  }
  return true;
}
}  // namespace table_checks

static_assert(table_checks::WellFormed(CallTable));
static_assert(table_checks::WellFormed(ZeroPageTable));
static_assert(table_checks::WellFormed(AddressTable));
static_assert(table_checks::AllZeroPage(ZeroPageTable));

}  // namespace checker
