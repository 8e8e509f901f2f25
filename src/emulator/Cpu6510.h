// The NMOS 6510 as a C64 has it: every documented opcode, decimal mode, the
// undocumented opcodes with the behaviour a C64 shows, and JAM. There are no
// interrupt lines: the programs it runs are decrunchers, which work with
// interrupts off.
//
// The CPU is a template over its bus so that memory accesses inline into the
// interpreter loop. A bus provides:
//   std::uint8_t Read(std::uint16_t address);
//   void Write(std::uint16_t address, std::uint8_t value);
//   tTransferAction Transfer(tTransfer kind, std::uint16_t from, std::uint16_t to);
//   bool StopRequested() const;       // a read or write asked the run to stop
//   std::uint64_t Changes() const;    // how many writes have changed memory so far
// and may provide
//   void Fetch(std::uint16_t pc, std::uint64_t cycles);  // an instruction starts at pc
//   void WriteBack(std::uint16_t address, std::uint8_t value);
//     // a read-modify-write's write of the value it read, which the new
//     // value's write follows at once; without it, an ordinary Write
// A transfer's tTransferAction::Return is a call into a routine that returns
// at once: for JSR the CPU goes on after it, and for JMP (a jump into a
// routine, which returns to the jumper's caller) it returns as RTS does.
#pragma once

#include <array>
#include <cstdint>

#include "emulator/Opcodes.h"

// The interpreter's helpers are lambdas over its state; each is inlined, so
// that no closure is built for every instruction.
#if defined(__GNUC__) || defined(__clang__)
#define KAVRO_INLINE __attribute__((always_inline))
#else
#define KAVRO_INLINE
#endif

namespace emulator {

// A jump, call, return or BRK the bus is told of before it happens.
enum class tTransfer : std::uint8_t { Jump, Call, Return, ReturnFromInterrupt, Break };

enum class tTransferAction : std::uint8_t {
  Go,      // carry it out
  Return,  // a call that returns at once, carry clear: the CPU goes on after it
  Stop,    // stop the run before the transfer
};

enum class tStop : std::uint8_t {
  Budget,  // the cycle limit was reached
  Jam,     // a JAM opcode halted the CPU
  Loop,    // the same state came back without memory changing: it never ends
  Bus,     // the bus asked to stop
};

struct tRegisters {
  std::uint16_t Pc = 0;
  std::uint8_t A = 0, X = 0, Y = 0, Sp = 0, P = 0;
};

namespace flag {
inline constexpr std::uint8_t C = 0x01, Z = 0x02, I = 0x04, D = 0x08, B = 0x10, U = 0x20, V = 0x40, N = 0x80;
}

template <class tBus>
class tCpu6510 {
 public:
  explicit tCpu6510(tBus& bus) : Bus(bus) {}

  void SetRegisters(const tRegisters& r) {
    Pc = r.Pc, A = r.A, X = r.X, Y = r.Y, Sp = r.Sp;
    SetP(r.P);
  }
  tRegisters Registers() const { return {Pc, A, X, Y, Sp, GetP()}; }
  std::uint64_t Cycles() const { return CycleCount; }
  // Where the instruction that ended the last run starts; during a run,
  // the one being carried out.
  std::uint16_t StopPc() const { return LastPc; }
  const std::uint16_t& InstructionPc() const { return LastPc; }
  const std::uint8_t& StackPointer() const { return Sp; }

  // Runs until the cycle count reaches limit, a JAM, an endless loop or the
  // bus says stop. An instruction is never cut: the count may pass the limit
  // by the last instruction's cycles.
  tStop Run(std::uint64_t limit);

 private:
  static std::uint8_t Lo(unsigned v) { return static_cast<std::uint8_t>(v & 0xFF); }
  static std::uint16_t Word(unsigned v) { return static_cast<std::uint16_t>(v & 0xFFFF); }

  std::uint8_t GetP() const {
    return static_cast<std::uint8_t>((NegativeOf & 0x80) | (Overflow ? flag::V : 0) | flag::U |
                                     (Decimal ? flag::D : 0) | (Interrupt ? flag::I : 0) |
                                     (ZeroOf == 0 ? flag::Z : 0) | (Carry ? flag::C : 0));
  }
  void SetP(std::uint8_t p) {
    NegativeOf = p & flag::N;
    Overflow = (p & flag::V) != 0;
    Decimal = (p & flag::D) != 0;
    Interrupt = (p & flag::I) != 0;
    ZeroOf = (p & flag::Z) ? 0 : 1;
    Carry = (p & flag::C) != 0;
  }
  void SetNZ(std::uint8_t v) { NegativeOf = ZeroOf = v; }

  void Push(std::uint8_t v) {
    Bus.Write(static_cast<std::uint16_t>(0x100 | Sp), v);
    Sp = Lo(Sp - 1u);
  }
  std::uint8_t Pull() {
    Sp = Lo(Sp + 1u);
    return Bus.Read(static_cast<std::uint16_t>(0x100 | Sp));
  }
  std::uint16_t ReadWord(std::uint16_t a) { return static_cast<std::uint16_t>(Bus.Read(a) | Bus.Read(Word(a + 1u)) << 8); }
  // The 6502 reads a pointer's high byte from the same page.
  std::uint16_t ReadWordInPage(std::uint16_t a) {
    const auto high = static_cast<std::uint16_t>((a & 0xFF00) | ((a + 1) & 0xFF));
    return static_cast<std::uint16_t>(Bus.Read(a) | Bus.Read(high) << 8);
  }

  void Adc(std::uint8_t v);
  void Sbc(std::uint8_t v);
  void Compare(std::uint8_t reg, std::uint8_t v) {
    const unsigned t = static_cast<unsigned>(reg) - v;
    Carry = reg >= v;
    SetNZ(Lo(t));
  }
  std::uint8_t Asl(std::uint8_t v) {
    Carry = (v & 0x80) != 0;
    v = Lo(unsigned{v} << 1u);
    SetNZ(v);
    return v;
  }
  std::uint8_t Lsr(std::uint8_t v) {
    Carry = (v & 1) != 0;
    v = static_cast<std::uint8_t>(v >> 1);
    SetNZ(v);
    return v;
  }
  std::uint8_t Rol(std::uint8_t v) {
    const bool c = Carry;
    Carry = (v & 0x80) != 0;
    v = Lo((unsigned{v} << 1u) | (c ? 1u : 0u));
    SetNZ(v);
    return v;
  }
  std::uint8_t Ror(std::uint8_t v) {
    const bool c = Carry;
    Carry = (v & 1) != 0;
    v = Lo((unsigned{v} >> 1u) | (c ? 0x80u : 0u));
    SetNZ(v);
    return v;
  }
  void Arr(std::uint8_t v);

  // RTS: false when the bus stops the return, which then has not happened.
  bool ReturnFromCall() {
    const std::uint8_t sp = Sp;
    const std::uint8_t low = Pull();
    const auto to = Word(((unsigned{Pull()} << 8) | low) + 1u);
    if (Bus.Transfer(tTransfer::Return, LastPc, to) == tTransferAction::Stop) {
      Sp = sp;
      return false;
    }
    Pc = to;
    return true;
  }

  // Detects a loop that writes nothing: with memory unchanged the machine is
  // its registers, so a state seen again means it runs for ever. Brent's
  // method on the states at taken branches and jumps.
  KAVRO_INLINE bool LoopsForEver() {
    const std::uint64_t changes = Bus.Changes();
    const std::uint64_t state = std::uint64_t{Pc} | std::uint64_t{A} << 16 | std::uint64_t{X} << 24 |
                                std::uint64_t{Y} << 32 | std::uint64_t{Sp} << 40 | std::uint64_t{GetP()} << 48;
    if (changes != LoopChanges) {
      LoopChanges = changes;
      LoopSaved = state, LoopPower = 1, LoopLength = 0;
      return false;
    }
    if (state == LoopSaved) return true;
    if (++LoopLength == LoopPower) LoopSaved = state, LoopPower *= 2, LoopLength = 0;
    return false;
  }

  tBus& Bus;
  std::uint16_t Pc = 0, LastPc = 0;
  std::uint8_t A = 0, X = 0, Y = 0, Sp = 0xFF;
  std::uint8_t NegativeOf = 0, ZeroOf = 1;  // N is bit 7 of one, Z is set when the other is 0
  bool Carry = false, Overflow = false, Decimal = false, Interrupt = false;
  std::uint64_t CycleCount = 0;
  std::uint64_t LoopChanges = ~std::uint64_t{0}, LoopSaved = 0, LoopPower = 1, LoopLength = 0;
};

template <class tBus>
void tCpu6510<tBus>::Adc(std::uint8_t v) {
  const unsigned c = Carry ? 1 : 0;
  if (!Decimal) {
    const unsigned sum = A + v + c;
    Overflow = (~(A ^ v) & (A ^ sum) & 0x80) != 0;
    Carry = sum > 0xFF;
    A = Lo(sum);
    SetNZ(A);
    return;
  }
  // NMOS decimal mode: Z from the binary sum, N and V from the sum after
  // the low digit's adjustment, C after both adjustments.
  unsigned low = (A & 0x0Fu) + (v & 0x0Fu) + c;
  if (low > 9) low += 6;
  unsigned sum = (low <= 0x0F) ? (low & 0x0F) + (A & 0xF0u) + (v & 0xF0u) : (low & 0x0F) + (A & 0xF0u) + (v & 0xF0u) + 0x10;
  ZeroOf = Lo(A + v + c);
  NegativeOf = Lo(sum);
  Overflow = ((A ^ sum) & 0x80) != 0 && ((A ^ v) & 0x80) == 0;
  if ((sum & 0x1F0) > 0x90) sum += 0x60;
  Carry = (sum & 0xFF0) > 0xF0;
  A = Lo(sum);
}

template <class tBus>
void tCpu6510<tBus>::Sbc(std::uint8_t v) {
  const unsigned borrow = Carry ? 0 : 1;
  const unsigned diff = A - v - borrow;
  // Flags are those of the binary subtraction, in decimal mode too.
  Overflow = ((A ^ v) & (A ^ diff) & 0x80) != 0;
  Carry = diff < 0x100;
  SetNZ(Lo(diff));
  if (!Decimal) {
    A = Lo(diff);
    return;
  }
  unsigned low = (A & 0x0Fu) - (v & 0x0Fu) - borrow;
  unsigned result;
  if (low & 0x10) {
    result = ((low - 6) & 0x0F) | ((A & 0xF0u) - (v & 0xF0u) - 0x10);
  } else {
    result = (low & 0x0F) | ((A & 0xF0u) - (v & 0xF0u));
  }
  if (result & 0x100) result -= 0x60;
  A = Lo(result);
}

template <class tBus>
void tCpu6510<tBus>::Arr(std::uint8_t v) {
  const std::uint8_t anded = A & v;
  const std::uint8_t c = Carry ? 0x80 : 0;
  if (!Decimal) {
    A = static_cast<std::uint8_t>((anded >> 1) | c);
    SetNZ(A);
    Carry = (A & 0x40) != 0;
    Overflow = (((A >> 6) ^ (A >> 5)) & 1) != 0;
    return;
  }
  unsigned t = static_cast<unsigned>(anded >> 1) | c;
  NegativeOf = c;
  ZeroOf = Lo(t);
  Overflow = ((t ^ anded) & 0x40) != 0;
  if ((anded & 0x0Fu) + (anded & 0x01u) > 0x05) t = (t & 0xF0) | ((t + 0x06) & 0x0F);
  if ((anded & 0xF0u) + (anded & 0x10u) > 0x50) {
    t = (t & 0x0F) | ((t + 0x60) & 0xF0);
    Carry = true;
  } else {
    Carry = false;
  }
  A = Lo(t);
}

template <class tBus>
tStop tCpu6510<tBus>::Run(std::uint64_t limit) {
  // The value ANE and LXA take from the data bus on a C64's 6510.
  constexpr std::uint8_t Magic = 0xEE;
  while (CycleCount < limit) {
    LastPc = Pc;
    if constexpr (requires { Bus.Fetch(Pc, CycleCount); }) Bus.Fetch(Pc, CycleCount);
    const std::uint8_t op = Bus.Read(Pc);
    CycleCount += CycleTable[op];
    const std::uint16_t at = Word(Pc + 1u);

    // Effective addresses, each moving the PC past its operand.
    const auto imm = [&]() KAVRO_INLINE -> std::uint16_t { Pc = Word(Pc + 2u); return at; };
    const auto zp = [&]() KAVRO_INLINE -> std::uint16_t { Pc = Word(Pc + 2u); return Bus.Read(at); };
    const auto zpx = [&]() KAVRO_INLINE -> std::uint16_t { Pc = Word(Pc + 2u); return Lo(Bus.Read(at) + X); };
    const auto zpy = [&]() KAVRO_INLINE -> std::uint16_t { Pc = Word(Pc + 2u); return Lo(Bus.Read(at) + Y); };
    const auto abs = [&]() KAVRO_INLINE -> std::uint16_t { Pc = Word(Pc + 3u); return ReadWord(at); };
    // Indexed modes; reads take a cycle more when the index crosses a page.
    const auto indexed = [&](std::uint16_t base, std::uint8_t index, bool read) KAVRO_INLINE -> std::uint16_t {
      const auto a = Word(base + index);
      if (read && ((a ^ base) & 0xFF00)) ++CycleCount;
      return a;
    };
    const auto absx = [&](bool read) KAVRO_INLINE { Pc = Word(Pc + 3u); return indexed(ReadWord(at), X, read); };
    const auto absy = [&](bool read) KAVRO_INLINE { Pc = Word(Pc + 3u); return indexed(ReadWord(at), Y, read); };
    const auto indx = [&]() KAVRO_INLINE -> std::uint16_t {
      Pc = Word(Pc + 2u);
      return ReadWordInPage(Lo(Bus.Read(at) + X));
    };
    const auto indy = [&](bool read) KAVRO_INLINE {
      Pc = Word(Pc + 2u);
      return indexed(ReadWordInPage(Bus.Read(at)), Y, read);
    };
    const auto branch = [&](bool taken) KAVRO_INLINE -> bool {
      const auto offset = static_cast<std::int8_t>(Bus.Read(at));
      Pc = Word(Pc + 2u);
      if (!taken) return false;
      const auto target = Word(static_cast<unsigned>(Pc + offset));
      CycleCount += ((target ^ Pc) & 0xFF00) ? 2 : 1;
      Pc = target;
      return LoopsForEver();
    };
    // Read-modify-write: the 6502 writes the old value back first, which
    // matters only for I/O, and then the new one.
    const auto modify = [&](std::uint16_t a, auto&& change) KAVRO_INLINE {
      const std::uint8_t old = Bus.Read(a);
      if constexpr (requires { Bus.WriteBack(a, old); }) {
        Bus.WriteBack(a, old);
      } else {
        Bus.Write(a, old);
      }
      const std::uint8_t v = change(old);
      Bus.Write(a, v);
      return v;
    };
    // SHA, SHX, SHY, TAS: the value ANDed with the address's high byte + 1;
    // when the index crosses a page, that value becomes the high byte too.
    const auto storeHigh = [&](std::uint16_t base, std::uint8_t index, std::uint8_t value) KAVRO_INLINE {
      const auto a = Word(base + index);
      const auto v = static_cast<std::uint8_t>(value & Lo((base >> 8) + 1u));
      const auto target = ((a ^ base) & 0xFF00) ? static_cast<std::uint16_t>((v << 8) | (a & 0xFF)) : a;
      Bus.Write(target, v);
    };
    // The undocumented read-modify-write groups share one layout of modes.
    const auto rmw = [&]() KAVRO_INLINE -> std::uint16_t {
      switch (op & 0x1F) {
        case 0x03: return indx();
        case 0x07: return zp();
        case 0x0F: return abs();
        case 0x13: return indy(false);
        case 0x17: return zpx();
        case 0x1B: return absy(false);
        default: return absx(false);
      }
    };
    const auto transfer = [&](tTransfer kind, std::uint16_t to) KAVRO_INLINE -> tTransferAction {
      return Bus.Transfer(kind, LastPc, to);
    };

    switch (op) {
      // Loads and stores.
      case 0xA9: A = Bus.Read(imm()); SetNZ(A); break;
      case 0xA5: A = Bus.Read(zp()); SetNZ(A); break;
      case 0xB5: A = Bus.Read(zpx()); SetNZ(A); break;
      case 0xAD: A = Bus.Read(abs()); SetNZ(A); break;
      case 0xBD: A = Bus.Read(absx(true)); SetNZ(A); break;
      case 0xB9: A = Bus.Read(absy(true)); SetNZ(A); break;
      case 0xA1: A = Bus.Read(indx()); SetNZ(A); break;
      case 0xB1: A = Bus.Read(indy(true)); SetNZ(A); break;
      case 0xA2: X = Bus.Read(imm()); SetNZ(X); break;
      case 0xA6: X = Bus.Read(zp()); SetNZ(X); break;
      case 0xB6: X = Bus.Read(zpy()); SetNZ(X); break;
      case 0xAE: X = Bus.Read(abs()); SetNZ(X); break;
      case 0xBE: X = Bus.Read(absy(true)); SetNZ(X); break;
      case 0xA0: Y = Bus.Read(imm()); SetNZ(Y); break;
      case 0xA4: Y = Bus.Read(zp()); SetNZ(Y); break;
      case 0xB4: Y = Bus.Read(zpx()); SetNZ(Y); break;
      case 0xAC: Y = Bus.Read(abs()); SetNZ(Y); break;
      case 0xBC: Y = Bus.Read(absx(true)); SetNZ(Y); break;
      case 0x85: Bus.Write(zp(), A); break;
      case 0x95: Bus.Write(zpx(), A); break;
      case 0x8D: Bus.Write(abs(), A); break;
      case 0x9D: Bus.Write(absx(false), A); break;
      case 0x99: Bus.Write(absy(false), A); break;
      case 0x81: Bus.Write(indx(), A); break;
      case 0x91: Bus.Write(indy(false), A); break;
      case 0x86: Bus.Write(zp(), X); break;
      case 0x96: Bus.Write(zpy(), X); break;
      case 0x8E: Bus.Write(abs(), X); break;
      case 0x84: Bus.Write(zp(), Y); break;
      case 0x94: Bus.Write(zpx(), Y); break;
      case 0x8C: Bus.Write(abs(), Y); break;

      // Register transfers and the stack.
      case 0xAA: X = A; SetNZ(X); Pc = at; break;
      case 0xA8: Y = A; SetNZ(Y); Pc = at; break;
      case 0x8A: A = X; SetNZ(A); Pc = at; break;
      case 0x98: A = Y; SetNZ(A); Pc = at; break;
      case 0xBA: X = Sp; SetNZ(X); Pc = at; break;
      case 0x9A: Sp = X; Pc = at; break;
      case 0x48: Push(A); Pc = at; break;
      case 0x08: Push(GetP() | flag::B); Pc = at; break;
      case 0x68: A = Pull(); SetNZ(A); Pc = at; break;
      case 0x28: SetP(Pull()); Pc = at; break;

      // Arithmetic and logic.
      case 0x69: Adc(Bus.Read(imm())); break;
      case 0x65: Adc(Bus.Read(zp())); break;
      case 0x75: Adc(Bus.Read(zpx())); break;
      case 0x6D: Adc(Bus.Read(abs())); break;
      case 0x7D: Adc(Bus.Read(absx(true))); break;
      case 0x79: Adc(Bus.Read(absy(true))); break;
      case 0x61: Adc(Bus.Read(indx())); break;
      case 0x71: Adc(Bus.Read(indy(true))); break;
      case 0xE9: case 0xEB: Sbc(Bus.Read(imm())); break;
      case 0xE5: Sbc(Bus.Read(zp())); break;
      case 0xF5: Sbc(Bus.Read(zpx())); break;
      case 0xED: Sbc(Bus.Read(abs())); break;
      case 0xFD: Sbc(Bus.Read(absx(true))); break;
      case 0xF9: Sbc(Bus.Read(absy(true))); break;
      case 0xE1: Sbc(Bus.Read(indx())); break;
      case 0xF1: Sbc(Bus.Read(indy(true))); break;
      case 0x29: A &= Bus.Read(imm()); SetNZ(A); break;
      case 0x25: A &= Bus.Read(zp()); SetNZ(A); break;
      case 0x35: A &= Bus.Read(zpx()); SetNZ(A); break;
      case 0x2D: A &= Bus.Read(abs()); SetNZ(A); break;
      case 0x3D: A &= Bus.Read(absx(true)); SetNZ(A); break;
      case 0x39: A &= Bus.Read(absy(true)); SetNZ(A); break;
      case 0x21: A &= Bus.Read(indx()); SetNZ(A); break;
      case 0x31: A &= Bus.Read(indy(true)); SetNZ(A); break;
      case 0x09: A |= Bus.Read(imm()); SetNZ(A); break;
      case 0x05: A |= Bus.Read(zp()); SetNZ(A); break;
      case 0x15: A |= Bus.Read(zpx()); SetNZ(A); break;
      case 0x0D: A |= Bus.Read(abs()); SetNZ(A); break;
      case 0x1D: A |= Bus.Read(absx(true)); SetNZ(A); break;
      case 0x19: A |= Bus.Read(absy(true)); SetNZ(A); break;
      case 0x01: A |= Bus.Read(indx()); SetNZ(A); break;
      case 0x11: A |= Bus.Read(indy(true)); SetNZ(A); break;
      case 0x49: A ^= Bus.Read(imm()); SetNZ(A); break;
      case 0x45: A ^= Bus.Read(zp()); SetNZ(A); break;
      case 0x55: A ^= Bus.Read(zpx()); SetNZ(A); break;
      case 0x4D: A ^= Bus.Read(abs()); SetNZ(A); break;
      case 0x5D: A ^= Bus.Read(absx(true)); SetNZ(A); break;
      case 0x59: A ^= Bus.Read(absy(true)); SetNZ(A); break;
      case 0x41: A ^= Bus.Read(indx()); SetNZ(A); break;
      case 0x51: A ^= Bus.Read(indy(true)); SetNZ(A); break;
      case 0xC9: Compare(A, Bus.Read(imm())); break;
      case 0xC5: Compare(A, Bus.Read(zp())); break;
      case 0xD5: Compare(A, Bus.Read(zpx())); break;
      case 0xCD: Compare(A, Bus.Read(abs())); break;
      case 0xDD: Compare(A, Bus.Read(absx(true))); break;
      case 0xD9: Compare(A, Bus.Read(absy(true))); break;
      case 0xC1: Compare(A, Bus.Read(indx())); break;
      case 0xD1: Compare(A, Bus.Read(indy(true))); break;
      case 0xE0: Compare(X, Bus.Read(imm())); break;
      case 0xE4: Compare(X, Bus.Read(zp())); break;
      case 0xEC: Compare(X, Bus.Read(abs())); break;
      case 0xC0: Compare(Y, Bus.Read(imm())); break;
      case 0xC4: Compare(Y, Bus.Read(zp())); break;
      case 0xCC: Compare(Y, Bus.Read(abs())); break;
      case 0x24: case 0x2C: {
        const std::uint8_t v = Bus.Read(op == 0x24 ? zp() : abs());
        NegativeOf = v;
        Overflow = (v & 0x40) != 0;
        ZeroOf = A & v;
        break;
      }

      // Increments, decrements and shifts.
      case 0xE8: X = Lo(X + 1u); SetNZ(X); Pc = at; break;
      case 0xC8: Y = Lo(Y + 1u); SetNZ(Y); Pc = at; break;
      case 0xCA: X = Lo(X - 1u); SetNZ(X); Pc = at; break;
      case 0x88: Y = Lo(Y - 1u); SetNZ(Y); Pc = at; break;
      case 0xE6: case 0xF6: case 0xEE: case 0xFE: {
        const std::uint16_t a = op == 0xE6 ? zp() : op == 0xF6 ? zpx() : op == 0xEE ? abs() : absx(false);
        SetNZ(modify(a, [](std::uint8_t v) { return Lo(v + 1u); }));
        break;
      }
      case 0xC6: case 0xD6: case 0xCE: case 0xDE: {
        const std::uint16_t a = op == 0xC6 ? zp() : op == 0xD6 ? zpx() : op == 0xCE ? abs() : absx(false);
        SetNZ(modify(a, [](std::uint8_t v) { return Lo(v - 1u); }));
        break;
      }
      case 0x0A: A = Asl(A); Pc = at; break;
      case 0x4A: A = Lsr(A); Pc = at; break;
      case 0x2A: A = Rol(A); Pc = at; break;
      case 0x6A: A = Ror(A); Pc = at; break;
      case 0x06: modify(zp(), [&](std::uint8_t v) { return Asl(v); }); break;
      case 0x16: modify(zpx(), [&](std::uint8_t v) { return Asl(v); }); break;
      case 0x0E: modify(abs(), [&](std::uint8_t v) { return Asl(v); }); break;
      case 0x1E: modify(absx(false), [&](std::uint8_t v) { return Asl(v); }); break;
      case 0x46: modify(zp(), [&](std::uint8_t v) { return Lsr(v); }); break;
      case 0x56: modify(zpx(), [&](std::uint8_t v) { return Lsr(v); }); break;
      case 0x4E: modify(abs(), [&](std::uint8_t v) { return Lsr(v); }); break;
      case 0x5E: modify(absx(false), [&](std::uint8_t v) { return Lsr(v); }); break;
      case 0x26: modify(zp(), [&](std::uint8_t v) { return Rol(v); }); break;
      case 0x36: modify(zpx(), [&](std::uint8_t v) { return Rol(v); }); break;
      case 0x2E: modify(abs(), [&](std::uint8_t v) { return Rol(v); }); break;
      case 0x3E: modify(absx(false), [&](std::uint8_t v) { return Rol(v); }); break;
      case 0x66: modify(zp(), [&](std::uint8_t v) { return Ror(v); }); break;
      case 0x76: modify(zpx(), [&](std::uint8_t v) { return Ror(v); }); break;
      case 0x6E: modify(abs(), [&](std::uint8_t v) { return Ror(v); }); break;
      case 0x7E: modify(absx(false), [&](std::uint8_t v) { return Ror(v); }); break;

      // Flags.
      case 0x18: Carry = false; Pc = at; break;
      case 0x38: Carry = true; Pc = at; break;
      case 0x58: Interrupt = false; Pc = at; break;
      case 0x78: Interrupt = true; Pc = at; break;
      case 0xB8: Overflow = false; Pc = at; break;
      case 0xD8: Decimal = false; Pc = at; break;
      case 0xF8: Decimal = true; Pc = at; break;

      // Branches.
      case 0x10: if (branch((NegativeOf & 0x80) == 0)) return tStop::Loop; break;
      case 0x30: if (branch((NegativeOf & 0x80) != 0)) return tStop::Loop; break;
      case 0x50: if (branch(!Overflow)) return tStop::Loop; break;
      case 0x70: if (branch(Overflow)) return tStop::Loop; break;
      case 0x90: if (branch(!Carry)) return tStop::Loop; break;
      case 0xB0: if (branch(Carry)) return tStop::Loop; break;
      case 0xD0: if (branch(ZeroOf != 0)) return tStop::Loop; break;
      case 0xF0: if (branch(ZeroOf == 0)) return tStop::Loop; break;

      // Jumps, calls and returns: the bus hears of each first.
      case 0x4C: case 0x6C: {
        const std::uint16_t operand = ReadWord(at);
        const std::uint16_t to = op == 0x4C ? operand : ReadWordInPage(operand);
        const tTransferAction action = transfer(tTransfer::Jump, to);
        if (action == tTransferAction::Stop) return tStop::Bus;
        if (action == tTransferAction::Return) {
          Carry = false;
          if (!ReturnFromCall()) return tStop::Bus;
          break;
        }
        Pc = to;
        if (LoopsForEver()) return tStop::Loop;
        break;
      }
      case 0x20: {
        const std::uint16_t to = ReadWord(at);
        const tTransferAction action = transfer(tTransfer::Call, to);
        if (action == tTransferAction::Stop) return tStop::Bus;
        if (action == tTransferAction::Return) {
          Carry = false;
          Pc = Word(Pc + 3u);
          break;
        }
        const auto back = Word(Pc + 2u);
        Push(Lo(back >> 8));
        Push(Lo(back));
        Pc = to;
        break;
      }
      case 0x60:
        if (!ReturnFromCall()) return tStop::Bus;
        break;
      case 0x40: {
        const std::uint8_t sp = Sp;
        const std::uint8_t p = Pull();
        const std::uint8_t low = Pull();
        const auto to = static_cast<std::uint16_t>((Pull() << 8) | low);
        if (transfer(tTransfer::ReturnFromInterrupt, to) == tTransferAction::Stop) {
          Sp = sp;
          return tStop::Bus;
        }
        SetP(p);
        Pc = to;
        break;
      }
      case 0x00: {
        const std::uint16_t to = ReadWord(0xFFFE);
        if (transfer(tTransfer::Break, to) == tTransferAction::Stop) return tStop::Bus;
        const auto back = Word(Pc + 2u);
        Push(Lo(back >> 8));
        Push(Lo(back));
        Push(GetP() | flag::B);
        Interrupt = true;
        Pc = to;
        break;
      }

      // The stable undocumented opcodes.
      case 0xA7: A = X = Bus.Read(zp()); SetNZ(A); break;
      case 0xB7: A = X = Bus.Read(zpy()); SetNZ(A); break;
      case 0xAF: A = X = Bus.Read(abs()); SetNZ(A); break;
      case 0xBF: A = X = Bus.Read(absy(true)); SetNZ(A); break;
      case 0xA3: A = X = Bus.Read(indx()); SetNZ(A); break;
      case 0xB3: A = X = Bus.Read(indy(true)); SetNZ(A); break;
      case 0x87: Bus.Write(zp(), A & X); break;
      case 0x97: Bus.Write(zpy(), A & X); break;
      case 0x8F: Bus.Write(abs(), A & X); break;
      case 0x83: Bus.Write(indx(), A & X); break;
      case 0x07: case 0x17: case 0x0F: case 0x1F: case 0x1B: case 0x03: case 0x13: {  // SLO
        const std::uint16_t a = rmw();
        A |= modify(a, [&](std::uint8_t v) { return Asl(v); });
        SetNZ(A);
        break;
      }
      case 0x27: case 0x37: case 0x2F: case 0x3F: case 0x3B: case 0x23: case 0x33: {  // RLA
        const std::uint16_t a = rmw();
        A &= modify(a, [&](std::uint8_t v) { return Rol(v); });
        SetNZ(A);
        break;
      }
      case 0x47: case 0x57: case 0x4F: case 0x5F: case 0x5B: case 0x43: case 0x53: {  // SRE
        const std::uint16_t a = rmw();
        A ^= modify(a, [&](std::uint8_t v) { return Lsr(v); });
        SetNZ(A);
        break;
      }
      case 0x67: case 0x77: case 0x6F: case 0x7F: case 0x7B: case 0x63: case 0x73: {  // RRA
        const std::uint16_t a = rmw();
        Adc(modify(a, [&](std::uint8_t v) { return Ror(v); }));
        break;
      }
      case 0xC7: case 0xD7: case 0xCF: case 0xDF: case 0xDB: case 0xC3: case 0xD3: {  // DCP
        const std::uint16_t a = rmw();
        Compare(A, modify(a, [](std::uint8_t v) { return Lo(v - 1u); }));
        break;
      }
      case 0xE7: case 0xF7: case 0xEF: case 0xFF: case 0xFB: case 0xE3: case 0xF3: {  // ISC
        const std::uint16_t a = rmw();
        Sbc(modify(a, [](std::uint8_t v) { return Lo(v + 1u); }));
        break;
      }
      case 0x0B: case 0x2B: A &= Bus.Read(imm()); SetNZ(A); Carry = (A & 0x80) != 0; break;  // ANC
      case 0x4B: A &= Bus.Read(imm()); A = Lsr(A); break;                                    // ALR
      case 0x6B: Arr(Bus.Read(imm())); break;
      case 0xCB: {  // SBX
        const unsigned t = static_cast<unsigned>(A & X) - Bus.Read(imm());
        Carry = t < 0x100;
        X = Lo(t);
        SetNZ(X);
        break;
      }
      case 0xBB: A = X = Sp = Bus.Read(absy(true)) & Sp; SetNZ(A); break;  // LAS

      // The unstable ones, as a C64 usually shows them.
      case 0x8B: A = (A | Magic) & X & Bus.Read(imm()); SetNZ(A); break;  // ANE
      case 0xAB: A = X = (A | Magic) & Bus.Read(imm()); SetNZ(A); break;  // LXA
      case 0x9F: { Pc = Word(Pc + 3u); storeHigh(ReadWord(at), Y, A & X); break; }                // SHA abs,y
      case 0x93: { Pc = Word(Pc + 2u); storeHigh(ReadWordInPage(Bus.Read(at)), Y, A & X); break; } // SHA (zp),y
      case 0x9E: { Pc = Word(Pc + 3u); storeHigh(ReadWord(at), Y, X); break; }                    // SHX
      case 0x9C: { Pc = Word(Pc + 3u); storeHigh(ReadWord(at), X, Y); break; }                    // SHY
      case 0x9B: { Pc = Word(Pc + 3u); Sp = A & X; storeHigh(ReadWord(at), Y, Sp); break; }       // TAS

      // NOPs, with the operands they read.
      case 0xEA: case 0x1A: case 0x3A: case 0x5A: case 0x7A: case 0xDA: case 0xFA: Pc = at; break;
      case 0x80: case 0x82: case 0x89: case 0xC2: case 0xE2: imm(); break;
      case 0x04: case 0x44: case 0x64: Bus.Read(zp()); break;
      case 0x14: case 0x34: case 0x54: case 0x74: case 0xD4: case 0xF4: Bus.Read(zpx()); break;
      case 0x0C: Bus.Read(abs()); break;
      case 0x1C: case 0x3C: case 0x5C: case 0x7C: case 0xDC: case 0xFC: Bus.Read(absx(true)); break;

      // JAM: the CPU stops until reset; the PC stays on the opcode.
      default: CycleCount -= CycleTable[op]; return tStop::Jam;
    }
    if (Bus.StopRequested()) return tStop::Bus;
  }
  return tStop::Budget;
}

}  // namespace emulator
