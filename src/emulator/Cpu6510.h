// The NMOS 6510 as a C64 has it: every documented opcode, decimal mode, the
// undocumented opcodes with the behaviour a C64 shows, and JAM. There are no
// interrupt lines: the programs it runs are decrunchers, which work with
// interrupts off.
//
// The CPU is a template over its bus so that memory accesses inline into the
// interpreter loop. A bus provides:
//   std::array<std::uint8_t, 65536> Ram;  // what every address outside I/O reads
//   bool IsIo(std::uint16_t address) const;  // false outside $D000-$DFFF
//   std::uint8_t ReadIo(std::uint16_t address, std::uint16_t pc);
//   void WriteIo(std::uint16_t address, std::uint8_t value, std::uint16_t pc);
//   void Write(std::uint16_t address, std::uint8_t value, std::uint16_t pc);  // outside I/O
//   void WriteLow(std::uint16_t address, std::uint8_t value);  // zero page and the stack
//   tTransferAction Transfer(tTransfer kind, std::uint16_t from, std::uint16_t to, std::uint8_t sp);
//   bool StopRequested() const;       // an I/O access, transfer or fetch asked the run to stop
//   std::uint64_t Changes() const;    // how many writes have changed memory so far
// and may provide
//   void Fetch(std::uint16_t pc, std::uint64_t cycles);  // an instruction starts at pc
//   void WriteBack(std::uint16_t address, std::uint8_t value);
//     // a read-modify-write's write of the value it read, which the new
//     // value's write follows at once; without it, an ordinary write
// pc is where the instruction making the access starts. Zero page and the
// stack are always RAM: they are read from Ram and written by WriteLow.
// Opcodes and operands are read from Ram too, but for the instructions
// whose bytes lie in $D000-$DFFF, which read as data reads do.
// A transfer's tTransferAction::Return is a call into a routine that returns
// at once: for JSR the CPU goes on after it, and for JMP (a jump into a
// routine, which returns to the jumper's caller) it returns as RTS does.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "emulator/Opcodes.h"

// The interpreter's helpers are lambdas over its state; each is inlined, so
// that no closure is built for every instruction and the registers stay in
// the host's registers.
#if defined(__GNUC__) || defined(__clang__)
#define KAVRO_INLINE __attribute__((always_inline))
#define KAVRO_NOINLINE __attribute__((noinline))
#define KAVRO_COLD __attribute__((noinline, cold))
#else
#define KAVRO_INLINE
#define KAVRO_NOINLINE
#define KAVRO_COLD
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
    State.Pc = r.Pc, State.A = r.A, State.X = r.X, State.Y = r.Y, State.Sp = r.Sp;
    SetP(State, r.P);
  }
  tRegisters Registers() const { return {State.Pc, State.A, State.X, State.Y, State.Sp, GetP(State)}; }
  std::uint64_t Cycles() const { return CycleCount; }
  // Where the instruction that ended the last run starts.
  std::uint16_t StopPc() const { return LastPc; }

  // Runs until the cycle count reaches limit, a JAM, an endless loop or the
  // bus says stop. An instruction is never cut: the count may pass the limit
  // by the last instruction's cycles.
  tStop Run(std::uint64_t limit);

 private:
  // A register of type T held in a word of its own. The run's state lives
  // in memory (its helpers' closures refer to it), and each register is
  // stored and loaded whole: a load of several narrow registers just
  // stored would wait for all of the stores.
  template <class T>
  class tWide {
   public:
    constexpr tWide(T v = T{}) : V(v) {}
    KAVRO_INLINE operator T() const { return static_cast<T>(V); }
    KAVRO_INLINE tWide& operator=(T v) {
      V = v;
      return *this;
    }
    KAVRO_INLINE tWide& operator&=(T v) { return *this = static_cast<T>(V & v); }
    KAVRO_INLINE tWide& operator|=(T v) { return *this = static_cast<T>(V | v); }
    KAVRO_INLINE tWide& operator^=(T v) { return *this = static_cast<T>(V ^ v); }

   private:
    std::uint32_t V;
  };
  // The registers and flags; Run keeps a copy in locals.
  struct tState {
    tWide<std::uint16_t> Pc = 0;
    tWide<std::uint8_t> A = 0, X = 0, Y = 0, Sp = 0xFF;
    tWide<std::uint8_t> NegativeOf = 0, ZeroOf = 1;  // N is bit 7 of one, Z is set when the other is 0
    tWide<bool> Carry = false, Overflow = false, Decimal = false, Interrupt = false;
  };
  // Brent's method on the states at taken branches and jumps, begun anew
  // whenever memory changes.
  struct tLoopWatch {
    std::uint64_t Changes = ~std::uint64_t{0}, Saved = 0, Power = 1, Length = 0;
  };

  static std::uint8_t Lo(unsigned v) { return static_cast<std::uint8_t>(v & 0xFF); }
  static std::uint16_t Word(unsigned v) { return static_cast<std::uint16_t>(v & 0xFFFF); }

  KAVRO_INLINE static std::uint8_t GetP(const tState& s) {
    return static_cast<std::uint8_t>((s.NegativeOf & 0x80) | (s.Overflow ? flag::V : 0) | flag::U |
                                     (s.Decimal ? flag::D : 0) | (s.Interrupt ? flag::I : 0) |
                                     (s.ZeroOf == 0 ? flag::Z : 0) | (s.Carry ? flag::C : 0));
  }
  KAVRO_INLINE static void SetP(tState& s, std::uint8_t p) {
    s.NegativeOf = p & flag::N;
    s.Overflow = (p & flag::V) != 0;
    s.Decimal = (p & flag::D) != 0;
    s.Interrupt = (p & flag::I) != 0;
    s.ZeroOf = (p & flag::Z) ? 0 : 1;
    s.Carry = (p & flag::C) != 0;
  }
  KAVRO_INLINE static void SetNZ(tState& s, std::uint8_t v) { s.NegativeOf = s.ZeroOf = v; }

  KAVRO_INLINE static void Adc(tState& s, std::uint8_t v);
  KAVRO_INLINE static void Sbc(tState& s, std::uint8_t v);
  KAVRO_INLINE static void Arr(tState& s, std::uint8_t v);
  KAVRO_INLINE static void Compare(tState& s, std::uint8_t reg, std::uint8_t v) {
    const unsigned t = static_cast<unsigned>(reg) - v;
    s.Carry = reg >= v;
    SetNZ(s, Lo(t));
  }
  KAVRO_INLINE static void Bit(tState& s, std::uint8_t v) {
    s.NegativeOf = v;
    s.Overflow = (v & 0x40) != 0;
    s.ZeroOf = s.A & v;
  }
  KAVRO_INLINE static std::uint8_t Asl(tState& s, std::uint8_t v) {
    s.Carry = (v & 0x80) != 0;
    v = Lo(unsigned{v} << 1u);
    SetNZ(s, v);
    return v;
  }
  KAVRO_INLINE static std::uint8_t Lsr(tState& s, std::uint8_t v) {
    s.Carry = (v & 1) != 0;
    v = static_cast<std::uint8_t>(v >> 1);
    SetNZ(s, v);
    return v;
  }
  KAVRO_INLINE static std::uint8_t Rol(tState& s, std::uint8_t v) {
    const bool c = s.Carry;
    s.Carry = (v & 0x80) != 0;
    v = Lo((unsigned{v} << 1u) | (c ? 1u : 0u));
    SetNZ(s, v);
    return v;
  }
  KAVRO_INLINE static std::uint8_t Ror(tState& s, std::uint8_t v) {
    const bool c = s.Carry;
    s.Carry = (v & 1) != 0;
    v = Lo((unsigned{v} >> 1u) | (c ? 0x80u : 0u));
    SetNZ(s, v);
    return v;
  }
  static std::uint8_t Increment(std::uint8_t v) { return Lo(v + 1u); }
  static std::uint8_t Decrement(std::uint8_t v) { return Lo(v - 1u); }

  // Detects a loop that writes nothing: with memory unchanged the machine is
  // its registers, so a state seen again means it runs for ever. Memory has
  // changed at almost every branch of a decruncher: that test comes first.
  KAVRO_INLINE bool LoopsForEver(tLoopWatch& w, const tState& s) {
    const std::uint64_t changes = Bus.Changes();
    const std::uint64_t state = Key(s);
    if (changes != w.Changes) [[likely]] {
      w.Changes = changes;
      w.Saved = state, w.Power = 1, w.Length = 0;
      return false;
    }
    if (state == w.Saved) return true;
    if (++w.Length == w.Power) w.Saved = state, w.Power *= 2, w.Length = 0;
    return false;
  }
  // The registers and the status register in one word.
  KAVRO_INLINE static std::uint64_t Key(const tState& s) {
    return std::uint64_t{s.Pc} | std::uint64_t{s.A} << 16 | std::uint64_t{s.X} << 24 | std::uint64_t{s.Y} << 32 |
           std::uint64_t{s.Sp} << 40 | std::uint64_t{GetP(s)} << 48;
  }

  // The instructions whose bytes may lie in I/O: those starting at $CFFE
  // to $DFFF.
  static bool MayRunFromIo(std::uint16_t pc) { return Word(pc - 0xCFFEu) < 0x1002u; }

  tBus& Bus;
  tState State;
  std::uint16_t LastPc = 0;
  std::uint64_t CycleCount = 0;
  tLoopWatch Watch;
};

template <class tBus>
inline void tCpu6510<tBus>::Adc(tState& s, std::uint8_t v) {
  const unsigned c = s.Carry ? 1 : 0;
  if (!s.Decimal) {
    const unsigned sum = s.A + v + c;
    s.Overflow = (~(s.A ^ v) & (s.A ^ sum) & 0x80) != 0;
    s.Carry = sum > 0xFF;
    s.A = Lo(sum);
    SetNZ(s, s.A);
    return;
  }
  // NMOS decimal mode: Z from the binary sum, N and V from the sum after
  // the low digit's adjustment, C after both adjustments.
  unsigned low = (s.A & 0x0Fu) + (v & 0x0Fu) + c;
  if (low > 9) low += 6;
  unsigned sum =
      (low <= 0x0F) ? (low & 0x0F) + (s.A & 0xF0u) + (v & 0xF0u) : (low & 0x0F) + (s.A & 0xF0u) + (v & 0xF0u) + 0x10;
  s.ZeroOf = Lo(s.A + v + c);
  s.NegativeOf = Lo(sum);
  s.Overflow = ((s.A ^ sum) & 0x80) != 0 && ((s.A ^ v) & 0x80) == 0;
  if ((sum & 0x1F0) > 0x90) sum += 0x60;
  s.Carry = (sum & 0xFF0) > 0xF0;
  s.A = Lo(sum);
}

template <class tBus>
inline void tCpu6510<tBus>::Sbc(tState& s, std::uint8_t v) {
  const unsigned borrow = s.Carry ? 0 : 1;
  const unsigned diff = s.A - v - borrow;
  // Flags are those of the binary subtraction, in decimal mode too.
  s.Overflow = ((s.A ^ v) & (s.A ^ diff) & 0x80) != 0;
  s.Carry = diff < 0x100;
  SetNZ(s, Lo(diff));
  if (!s.Decimal) {
    s.A = Lo(diff);
    return;
  }
  unsigned low = (s.A & 0x0Fu) - (v & 0x0Fu) - borrow;
  unsigned result;
  if (low & 0x10) {
    result = ((low - 6) & 0x0F) | ((s.A & 0xF0u) - (v & 0xF0u) - 0x10);
  } else {
    result = (low & 0x0F) | ((s.A & 0xF0u) - (v & 0xF0u));
  }
  if (result & 0x100) result -= 0x60;
  s.A = Lo(result);
}

template <class tBus>
inline void tCpu6510<tBus>::Arr(tState& s, std::uint8_t v) {
  const std::uint8_t anded = s.A & v;
  const std::uint8_t c = s.Carry ? 0x80 : 0;
  if (!s.Decimal) {
    s.A = static_cast<std::uint8_t>((anded >> 1) | c);
    SetNZ(s, s.A);
    s.Carry = (s.A & 0x40) != 0;
    s.Overflow = (((s.A >> 6) ^ (s.A >> 5)) & 1) != 0;
    return;
  }
  unsigned t = static_cast<unsigned>(anded >> 1) | c;
  s.NegativeOf = c;
  s.ZeroOf = Lo(t);
  s.Overflow = ((t ^ anded) & 0x40) != 0;
  if ((anded & 0x0Fu) + (anded & 0x01u) > 0x05) t = (t & 0xF0) | ((t + 0x06) & 0x0F);
  if ((anded & 0xF0u) + (anded & 0x10u) > 0x50) {
    t = (t & 0x0F) | ((t + 0x60) & 0xF0);
    s.Carry = true;
  } else {
    s.Carry = false;
  }
  s.A = Lo(t);
}

template <class tBus>
tStop tCpu6510<tBus>::Run(std::uint64_t limit) {
  if (CycleCount >= limit) return tStop::Budget;
  // The value ANE and LXA take from the data bus on a C64's 6510.
  constexpr std::uint8_t Magic = 0xEE;
  tBus& bus = Bus;
  tState s = State;
  tLoopWatch watch = Watch;
  std::uint64_t cycles = CycleCount;
  std::uint16_t pc = LastPc;  // where the instruction being carried out starts
  // A stop the bus asks for ends the run after the instruction that asked:
  // the cycle limit falls to 0. Asked before the run, it lets one run.
  std::uint64_t stopAt = bus.StopRequested() ? cycles + 1 : limit;
  const auto stopIfAsked = [&]() KAVRO_INLINE {
    if (bus.StopRequested()) [[unlikely]] stopAt = 0;
  };

  // Memory as the instruction at pc sees it.
  const auto read = [&](std::uint16_t a) KAVRO_INLINE -> std::uint8_t {
    if (bus.IsIo(a)) [[unlikely]] {
      const std::uint8_t v = bus.ReadIo(a, pc);
      stopIfAsked();
      return v;
    }
    return bus.Ram[a];
  };
  const auto write = [&](std::uint16_t a, std::uint8_t v) KAVRO_INLINE {
    if (bus.IsIo(a)) [[unlikely]] {
      bus.WriteIo(a, v, pc);
      stopIfAsked();
      return;
    }
    bus.Write(a, v, pc);
  };
  const auto ram = [&](std::uint16_t a) KAVRO_INLINE -> std::uint8_t { return bus.Ram[a]; };
  const auto writeLow = [&](std::uint16_t a, std::uint8_t v) KAVRO_INLINE { bus.WriteLow(a, v); };
  const auto word = [&](std::uint16_t a) KAVRO_INLINE -> std::uint16_t {
    const std::uint8_t low = read(a);
    return static_cast<std::uint16_t>(low | read(Word(a + 1u)) << 8);
  };
  // The 6502 reads a pointer's high byte from the same page.
  const auto wordInPage = [&](std::uint16_t a) KAVRO_INLINE -> std::uint16_t {
    const std::uint8_t low = read(a);
    return static_cast<std::uint16_t>(low | read(static_cast<std::uint16_t>((a & 0xFF00) | ((a + 1) & 0xFF))) << 8);
  };
  const auto lowWord = [&](std::uint8_t a) KAVRO_INLINE -> std::uint16_t {
    return static_cast<std::uint16_t>(bus.Ram[a] | bus.Ram[Lo(a + 1u)] << 8);
  };
  const auto push = [&](std::uint8_t v) KAVRO_INLINE {
    writeLow(static_cast<std::uint16_t>(0x100 | s.Sp), v);
    s.Sp = Lo(s.Sp - 1u);
  };
  const auto pull = [&]() KAVRO_INLINE -> std::uint8_t {
    s.Sp = Lo(s.Sp + 1u);
    return bus.Ram[0x100 | s.Sp];
  };
  const auto transfer = [&](tTransfer kind, std::uint16_t to) KAVRO_INLINE -> tTransferAction {
    const tTransferAction action = bus.Transfer(kind, pc, to, s.Sp);
    stopIfAsked();
    return action;
  };
  const auto loopsForEver = [&]() KAVRO_INLINE { return LoopsForEver(watch, s); };
  // RTS: false when the bus stops the return, which then has not happened.
  const auto returnFromCall = [&]() KAVRO_INLINE -> bool {
    const std::uint8_t sp = s.Sp;
    const std::uint8_t low = pull();
    const auto to = Word(((unsigned{pull()} << 8) | low) + 1u);
    if (transfer(tTransfer::Return, to) == tTransferAction::Stop) {
      s.Sp = sp;
      return false;
    }
    s.Pc = to;
    return true;
  };

  // One instruction; fromIo says whether its bytes may lie in I/O, where
  // they are read as data is.
  const auto step = [&](auto fromIo) KAVRO_INLINE -> std::optional<tStop> {
    const auto code = [&](std::uint16_t a) KAVRO_INLINE -> std::uint8_t {
      return decltype(fromIo)::value ? read(a) : bus.Ram[a];
    };
    const auto codeWord = [&](std::uint16_t a) KAVRO_INLINE -> std::uint16_t {
      const std::uint8_t low = code(a);
      return static_cast<std::uint16_t>(low | code(Word(a + 1u)) << 8);
    };
    const std::uint8_t op = code(pc);
    cycles += CycleTable[op];
    const std::uint16_t at = Word(pc + 1u);

    // Operands and effective addresses, each moving the PC past the operand.
    const auto imm = [&]() KAVRO_INLINE -> std::uint8_t { s.Pc = Word(s.Pc + 2u); return code(at); };
    const auto zp = [&]() KAVRO_INLINE -> std::uint16_t { s.Pc = Word(s.Pc + 2u); return code(at); };
    const auto zpx = [&]() KAVRO_INLINE -> std::uint16_t { s.Pc = Word(s.Pc + 2u); return Lo(code(at) + s.X); };
    const auto zpy = [&]() KAVRO_INLINE -> std::uint16_t { s.Pc = Word(s.Pc + 2u); return Lo(code(at) + s.Y); };
    const auto abs = [&]() KAVRO_INLINE -> std::uint16_t { s.Pc = Word(s.Pc + 3u); return codeWord(at); };
    // Indexed modes; reads take a cycle more when the index crosses a page.
    const auto indexed = [&](std::uint16_t base, std::uint8_t index, bool reads) KAVRO_INLINE -> std::uint16_t {
      const auto a = Word(base + index);
      if (reads && ((a ^ base) & 0xFF00)) ++cycles;
      return a;
    };
    const auto absx = [&](bool reads) KAVRO_INLINE { s.Pc = Word(s.Pc + 3u); return indexed(codeWord(at), s.X, reads); };
    const auto absy = [&](bool reads) KAVRO_INLINE { s.Pc = Word(s.Pc + 3u); return indexed(codeWord(at), s.Y, reads); };
    const auto indx = [&]() KAVRO_INLINE -> std::uint16_t {
      s.Pc = Word(s.Pc + 2u);
      return lowWord(Lo(code(at) + s.X));
    };
    const auto indy = [&](bool reads) KAVRO_INLINE {
      s.Pc = Word(s.Pc + 2u);
      return indexed(lowWord(code(at)), s.Y, reads);
    };
    const auto branch = [&](bool taken) KAVRO_INLINE -> bool {
      const auto offset = static_cast<std::int8_t>(code(at));
      s.Pc = Word(s.Pc + 2u);
      if (!taken) return false;
      const auto target = Word(static_cast<unsigned>(s.Pc + offset));
      cycles += ((target ^ s.Pc) & 0xFF00) ? 2u : 1u;
      s.Pc = target;
      return loopsForEver();
    };
    // Read-modify-write: the 6502 writes the old value back first, which
    // matters only for I/O, and then the new one.
    const auto modify = [&](std::uint16_t a, auto&& change) KAVRO_INLINE {
      const std::uint8_t old = read(a);
      if constexpr (requires { bus.WriteBack(a, old); }) {
        bus.WriteBack(a, old);
      } else {
        write(a, old);
      }
      const std::uint8_t v = change(old);
      write(a, v);
      return v;
    };
    const auto modifyLow = [&](std::uint16_t a, auto&& change) KAVRO_INLINE {
      const std::uint8_t old = bus.Ram[a];
      if constexpr (requires { bus.WriteBack(a, old); }) {
        bus.WriteBack(a, old);
      } else {
        writeLow(a, old);
      }
      const std::uint8_t v = change(old);
      writeLow(a, v);
      return v;
    };
    // SHA, SHX, SHY, TAS: the value ANDed with the address's high byte + 1;
    // when the index crosses a page, that value becomes the high byte too.
    const auto storeHigh = [&](std::uint16_t base, std::uint8_t index, std::uint8_t value) KAVRO_INLINE {
      const auto a = Word(base + index);
      const auto v = static_cast<std::uint8_t>(value & Lo((base >> 8) + 1u));
      const auto target = ((a ^ base) & 0xFF00) ? static_cast<std::uint16_t>((v << 8) | (a & 0xFF)) : a;
      write(target, v);
    };
    // The undocumented read-modify-write groups share one layout of modes.
    const auto rmw = [&](auto&& change) KAVRO_INLINE -> std::uint8_t {
      switch (op & 0x1F) {
        case 0x03: return modify(indx(), change);
        case 0x07: return modifyLow(zp(), change);
        case 0x0F: return modify(abs(), change);
        case 0x13: return modify(indy(false), change);
        case 0x17: return modifyLow(zpx(), change);
        case 0x1B: return modify(absy(false), change);
        default: return modify(absx(false), change);
      }
    };

      switch (op) {
        // Loads and stores.
        case 0xA9: s.A = imm(); SetNZ(s, s.A); break;
        case 0xA5: s.A = ram(zp()); SetNZ(s, s.A); break;
        case 0xB5: s.A = ram(zpx()); SetNZ(s, s.A); break;
        case 0xAD: s.A = read(abs()); SetNZ(s, s.A); break;
        case 0xBD: s.A = read(absx(true)); SetNZ(s, s.A); break;
        case 0xB9: s.A = read(absy(true)); SetNZ(s, s.A); break;
        case 0xA1: s.A = read(indx()); SetNZ(s, s.A); break;
        case 0xB1: s.A = read(indy(true)); SetNZ(s, s.A); break;
        case 0xA2: s.X = imm(); SetNZ(s, s.X); break;
        case 0xA6: s.X = ram(zp()); SetNZ(s, s.X); break;
        case 0xB6: s.X = ram(zpy()); SetNZ(s, s.X); break;
        case 0xAE: s.X = read(abs()); SetNZ(s, s.X); break;
        case 0xBE: s.X = read(absy(true)); SetNZ(s, s.X); break;
        case 0xA0: s.Y = imm(); SetNZ(s, s.Y); break;
        case 0xA4: s.Y = ram(zp()); SetNZ(s, s.Y); break;
        case 0xB4: s.Y = ram(zpx()); SetNZ(s, s.Y); break;
        case 0xAC: s.Y = read(abs()); SetNZ(s, s.Y); break;
        case 0xBC: s.Y = read(absx(true)); SetNZ(s, s.Y); break;
        case 0x85: writeLow(zp(), s.A); break;
        case 0x95: writeLow(zpx(), s.A); break;
        case 0x8D: write(abs(), s.A); break;
        case 0x9D: write(absx(false), s.A); break;
        case 0x99: write(absy(false), s.A); break;
        case 0x81: write(indx(), s.A); break;
        case 0x91: write(indy(false), s.A); break;
        case 0x86: writeLow(zp(), s.X); break;
        case 0x96: writeLow(zpy(), s.X); break;
        case 0x8E: write(abs(), s.X); break;
        case 0x84: writeLow(zp(), s.Y); break;
        case 0x94: writeLow(zpx(), s.Y); break;
        case 0x8C: write(abs(), s.Y); break;

        // Register transfers and the stack.
        case 0xAA: s.X = s.A; SetNZ(s, s.X); s.Pc = at; break;
        case 0xA8: s.Y = s.A; SetNZ(s, s.Y); s.Pc = at; break;
        case 0x8A: s.A = s.X; SetNZ(s, s.A); s.Pc = at; break;
        case 0x98: s.A = s.Y; SetNZ(s, s.A); s.Pc = at; break;
        case 0xBA: s.X = s.Sp; SetNZ(s, s.X); s.Pc = at; break;
        case 0x9A: s.Sp = s.X; s.Pc = at; break;
        case 0x48: push(s.A); s.Pc = at; break;
        case 0x08: push(GetP(s) | flag::B); s.Pc = at; break;
        case 0x68: s.A = pull(); SetNZ(s, s.A); s.Pc = at; break;
        case 0x28: SetP(s, pull()); s.Pc = at; break;

        // Arithmetic and logic.
        case 0x69: Adc(s, imm()); break;
        case 0x65: Adc(s, ram(zp())); break;
        case 0x75: Adc(s, ram(zpx())); break;
        case 0x6D: Adc(s, read(abs())); break;
        case 0x7D: Adc(s, read(absx(true))); break;
        case 0x79: Adc(s, read(absy(true))); break;
        case 0x61: Adc(s, read(indx())); break;
        case 0x71: Adc(s, read(indy(true))); break;
        case 0xE9: case 0xEB: Sbc(s, imm()); break;
        case 0xE5: Sbc(s, ram(zp())); break;
        case 0xF5: Sbc(s, ram(zpx())); break;
        case 0xED: Sbc(s, read(abs())); break;
        case 0xFD: Sbc(s, read(absx(true))); break;
        case 0xF9: Sbc(s, read(absy(true))); break;
        case 0xE1: Sbc(s, read(indx())); break;
        case 0xF1: Sbc(s, read(indy(true))); break;
        case 0x29: s.A &= imm(); SetNZ(s, s.A); break;
        case 0x25: s.A &= ram(zp()); SetNZ(s, s.A); break;
        case 0x35: s.A &= ram(zpx()); SetNZ(s, s.A); break;
        case 0x2D: s.A &= read(abs()); SetNZ(s, s.A); break;
        case 0x3D: s.A &= read(absx(true)); SetNZ(s, s.A); break;
        case 0x39: s.A &= read(absy(true)); SetNZ(s, s.A); break;
        case 0x21: s.A &= read(indx()); SetNZ(s, s.A); break;
        case 0x31: s.A &= read(indy(true)); SetNZ(s, s.A); break;
        case 0x09: s.A |= imm(); SetNZ(s, s.A); break;
        case 0x05: s.A |= ram(zp()); SetNZ(s, s.A); break;
        case 0x15: s.A |= ram(zpx()); SetNZ(s, s.A); break;
        case 0x0D: s.A |= read(abs()); SetNZ(s, s.A); break;
        case 0x1D: s.A |= read(absx(true)); SetNZ(s, s.A); break;
        case 0x19: s.A |= read(absy(true)); SetNZ(s, s.A); break;
        case 0x01: s.A |= read(indx()); SetNZ(s, s.A); break;
        case 0x11: s.A |= read(indy(true)); SetNZ(s, s.A); break;
        case 0x49: s.A ^= imm(); SetNZ(s, s.A); break;
        case 0x45: s.A ^= ram(zp()); SetNZ(s, s.A); break;
        case 0x55: s.A ^= ram(zpx()); SetNZ(s, s.A); break;
        case 0x4D: s.A ^= read(abs()); SetNZ(s, s.A); break;
        case 0x5D: s.A ^= read(absx(true)); SetNZ(s, s.A); break;
        case 0x59: s.A ^= read(absy(true)); SetNZ(s, s.A); break;
        case 0x41: s.A ^= read(indx()); SetNZ(s, s.A); break;
        case 0x51: s.A ^= read(indy(true)); SetNZ(s, s.A); break;
        case 0xC9: Compare(s, s.A, imm()); break;
        case 0xC5: Compare(s, s.A, ram(zp())); break;
        case 0xD5: Compare(s, s.A, ram(zpx())); break;
        case 0xCD: Compare(s, s.A, read(abs())); break;
        case 0xDD: Compare(s, s.A, read(absx(true))); break;
        case 0xD9: Compare(s, s.A, read(absy(true))); break;
        case 0xC1: Compare(s, s.A, read(indx())); break;
        case 0xD1: Compare(s, s.A, read(indy(true))); break;
        case 0xE0: Compare(s, s.X, imm()); break;
        case 0xE4: Compare(s, s.X, ram(zp())); break;
        case 0xEC: Compare(s, s.X, read(abs())); break;
        case 0xC0: Compare(s, s.Y, imm()); break;
        case 0xC4: Compare(s, s.Y, ram(zp())); break;
        case 0xCC: Compare(s, s.Y, read(abs())); break;
        case 0x24: Bit(s, ram(zp())); break;
        case 0x2C: Bit(s, read(abs())); break;

        // Increments, decrements and shifts.
        case 0xE8: s.X = Lo(s.X + 1u); SetNZ(s, s.X); s.Pc = at; break;
        case 0xC8: s.Y = Lo(s.Y + 1u); SetNZ(s, s.Y); s.Pc = at; break;
        case 0xCA: s.X = Lo(s.X - 1u); SetNZ(s, s.X); s.Pc = at; break;
        case 0x88: s.Y = Lo(s.Y - 1u); SetNZ(s, s.Y); s.Pc = at; break;
        case 0xE6: SetNZ(s, modifyLow(zp(), Increment)); break;
        case 0xF6: SetNZ(s, modifyLow(zpx(), Increment)); break;
        case 0xEE: SetNZ(s, modify(abs(), Increment)); break;
        case 0xFE: SetNZ(s, modify(absx(false), Increment)); break;
        case 0xC6: SetNZ(s, modifyLow(zp(), Decrement)); break;
        case 0xD6: SetNZ(s, modifyLow(zpx(), Decrement)); break;
        case 0xCE: SetNZ(s, modify(abs(), Decrement)); break;
        case 0xDE: SetNZ(s, modify(absx(false), Decrement)); break;
        case 0x0A: s.A = Asl(s, s.A); s.Pc = at; break;
        case 0x4A: s.A = Lsr(s, s.A); s.Pc = at; break;
        case 0x2A: s.A = Rol(s, s.A); s.Pc = at; break;
        case 0x6A: s.A = Ror(s, s.A); s.Pc = at; break;
        case 0x06: modifyLow(zp(), [&](std::uint8_t v) KAVRO_INLINE { return Asl(s, v); }); break;
        case 0x16: modifyLow(zpx(), [&](std::uint8_t v) KAVRO_INLINE { return Asl(s, v); }); break;
        case 0x0E: modify(abs(), [&](std::uint8_t v) KAVRO_INLINE { return Asl(s, v); }); break;
        case 0x1E: modify(absx(false), [&](std::uint8_t v) KAVRO_INLINE { return Asl(s, v); }); break;
        case 0x46: modifyLow(zp(), [&](std::uint8_t v) KAVRO_INLINE { return Lsr(s, v); }); break;
        case 0x56: modifyLow(zpx(), [&](std::uint8_t v) KAVRO_INLINE { return Lsr(s, v); }); break;
        case 0x4E: modify(abs(), [&](std::uint8_t v) KAVRO_INLINE { return Lsr(s, v); }); break;
        case 0x5E: modify(absx(false), [&](std::uint8_t v) KAVRO_INLINE { return Lsr(s, v); }); break;
        case 0x26: modifyLow(zp(), [&](std::uint8_t v) KAVRO_INLINE { return Rol(s, v); }); break;
        case 0x36: modifyLow(zpx(), [&](std::uint8_t v) KAVRO_INLINE { return Rol(s, v); }); break;
        case 0x2E: modify(abs(), [&](std::uint8_t v) KAVRO_INLINE { return Rol(s, v); }); break;
        case 0x3E: modify(absx(false), [&](std::uint8_t v) KAVRO_INLINE { return Rol(s, v); }); break;
        case 0x66: modifyLow(zp(), [&](std::uint8_t v) KAVRO_INLINE { return Ror(s, v); }); break;
        case 0x76: modifyLow(zpx(), [&](std::uint8_t v) KAVRO_INLINE { return Ror(s, v); }); break;
        case 0x6E: modify(abs(), [&](std::uint8_t v) KAVRO_INLINE { return Ror(s, v); }); break;
        case 0x7E: modify(absx(false), [&](std::uint8_t v) KAVRO_INLINE { return Ror(s, v); }); break;

        // Flags.
        case 0x18: s.Carry = false; s.Pc = at; break;
        case 0x38: s.Carry = true; s.Pc = at; break;
        case 0x58: s.Interrupt = false; s.Pc = at; break;
        case 0x78: s.Interrupt = true; s.Pc = at; break;
        case 0xB8: s.Overflow = false; s.Pc = at; break;
        case 0xD8: s.Decimal = false; s.Pc = at; break;
        case 0xF8: s.Decimal = true; s.Pc = at; break;

        // Branches.
        case 0x10: if (branch((s.NegativeOf & 0x80) == 0)) return tStop::Loop; break;
        case 0x30: if (branch((s.NegativeOf & 0x80) != 0)) return tStop::Loop; break;
        case 0x50: if (branch(!s.Overflow)) return tStop::Loop; break;
        case 0x70: if (branch(s.Overflow)) return tStop::Loop; break;
        case 0x90: if (branch(!s.Carry)) return tStop::Loop; break;
        case 0xB0: if (branch(s.Carry)) return tStop::Loop; break;
        case 0xD0: if (branch(s.ZeroOf != 0)) return tStop::Loop; break;
        case 0xF0: if (branch(s.ZeroOf == 0)) return tStop::Loop; break;

        // Jumps, calls and returns: the bus hears of each first.
        case 0x4C: case 0x6C: {
          const std::uint16_t operand = codeWord(at);
          const std::uint16_t to = op == 0x4C ? operand : wordInPage(operand);
          const tTransferAction action = transfer(tTransfer::Jump, to);
          if (action == tTransferAction::Stop) return tStop::Bus;
          if (action == tTransferAction::Return) {
            s.Carry = false;
            if (!returnFromCall()) return tStop::Bus;
            break;
          }
          s.Pc = to;
          if (loopsForEver()) return tStop::Loop;
          break;
        }
        case 0x20: {
          const std::uint16_t to = codeWord(at);
          const tTransferAction action = transfer(tTransfer::Call, to);
          if (action == tTransferAction::Stop) return tStop::Bus;
          if (action == tTransferAction::Return) {
            s.Carry = false;
            s.Pc = Word(s.Pc + 3u);
            break;
          }
          const auto back = Word(s.Pc + 2u);
          push(Lo(back >> 8));
          push(Lo(back));
          s.Pc = to;
          break;
        }
        case 0x60:
          if (!returnFromCall()) return tStop::Bus;
          break;
        case 0x40: {
          const std::uint8_t sp = s.Sp;
          const std::uint8_t p = pull();
          const std::uint8_t low = pull();
          const auto to = static_cast<std::uint16_t>((pull() << 8) | low);
          if (transfer(tTransfer::ReturnFromInterrupt, to) == tTransferAction::Stop) {
            s.Sp = sp;
            return tStop::Bus;
          }
          SetP(s, p);
          s.Pc = to;
          break;
        }
        case 0x00: {
          const std::uint16_t to = word(0xFFFE);
          if (transfer(tTransfer::Break, to) == tTransferAction::Stop) return tStop::Bus;
          const auto back = Word(s.Pc + 2u);
          push(Lo(back >> 8));
          push(Lo(back));
          push(GetP(s) | flag::B);
          s.Interrupt = true;
          s.Pc = to;
          break;
        }

        // The stable undocumented opcodes.
        case 0xA7: s.A = s.X = ram(zp()); SetNZ(s, s.A); break;
        case 0xB7: s.A = s.X = ram(zpy()); SetNZ(s, s.A); break;
        case 0xAF: s.A = s.X = read(abs()); SetNZ(s, s.A); break;
        case 0xBF: s.A = s.X = read(absy(true)); SetNZ(s, s.A); break;
        case 0xA3: s.A = s.X = read(indx()); SetNZ(s, s.A); break;
        case 0xB3: s.A = s.X = read(indy(true)); SetNZ(s, s.A); break;
        case 0x87: writeLow(zp(), s.A & s.X); break;
        case 0x97: writeLow(zpy(), s.A & s.X); break;
        case 0x8F: write(abs(), s.A & s.X); break;
        case 0x83: write(indx(), s.A & s.X); break;
        case 0x07: case 0x17: case 0x0F: case 0x1F: case 0x1B: case 0x03: case 0x13: {  // SLO
          s.A |= rmw([&](std::uint8_t v) KAVRO_INLINE { return Asl(s, v); });
          SetNZ(s, s.A);
          break;
        }
        case 0x27: case 0x37: case 0x2F: case 0x3F: case 0x3B: case 0x23: case 0x33: {  // RLA
          s.A &= rmw([&](std::uint8_t v) KAVRO_INLINE { return Rol(s, v); });
          SetNZ(s, s.A);
          break;
        }
        case 0x47: case 0x57: case 0x4F: case 0x5F: case 0x5B: case 0x43: case 0x53: {  // SRE
          s.A ^= rmw([&](std::uint8_t v) KAVRO_INLINE { return Lsr(s, v); });
          SetNZ(s, s.A);
          break;
        }
        case 0x67: case 0x77: case 0x6F: case 0x7F: case 0x7B: case 0x63: case 0x73: {  // RRA
          Adc(s, rmw([&](std::uint8_t v) KAVRO_INLINE { return Ror(s, v); }));
          break;
        }
        case 0xC7: case 0xD7: case 0xCF: case 0xDF: case 0xDB: case 0xC3: case 0xD3: {  // DCP
          Compare(s, s.A, rmw([](std::uint8_t v) KAVRO_INLINE { return Lo(v - 1u); }));
          break;
        }
        case 0xE7: case 0xF7: case 0xEF: case 0xFF: case 0xFB: case 0xE3: case 0xF3: {  // ISC
          Sbc(s, rmw([](std::uint8_t v) KAVRO_INLINE { return Lo(v + 1u); }));
          break;
        }
        case 0x0B: case 0x2B: s.A &= imm(); SetNZ(s, s.A); s.Carry = (s.A & 0x80) != 0; break;  // ANC
        case 0x4B: s.A &= imm(); s.A = Lsr(s, s.A); break;                                    // ALR
        case 0x6B: Arr(s, imm()); break;
        case 0xCB: {  // SBX
          const unsigned t = static_cast<unsigned>(s.A & s.X) - imm();
          s.Carry = t < 0x100;
          s.X = Lo(t);
          SetNZ(s, s.X);
          break;
        }
        case 0xBB: s.A = s.X = s.Sp = read(absy(true)) & s.Sp; SetNZ(s, s.A); break;  // LAS

        // The unstable ones, as a C64 usually shows them.
        case 0x8B: s.A = (s.A | Magic) & s.X & imm(); SetNZ(s, s.A); break;  // ANE
        case 0xAB: s.A = s.X = (s.A | Magic) & imm(); SetNZ(s, s.A); break;  // LXA
        case 0x9F: { s.Pc = Word(s.Pc + 3u); storeHigh(codeWord(at), s.Y, s.A & s.X); break; }                // SHA abs,y
        case 0x93: { s.Pc = Word(s.Pc + 2u); storeHigh(lowWord(code(at)), s.Y, s.A & s.X); break; } // SHA (zp),y
        case 0x9E: { s.Pc = Word(s.Pc + 3u); storeHigh(codeWord(at), s.Y, s.X); break; }                    // SHX
        case 0x9C: { s.Pc = Word(s.Pc + 3u); storeHigh(codeWord(at), s.X, s.Y); break; }                    // SHY
        case 0x9B: { s.Pc = Word(s.Pc + 3u); s.Sp = s.A & s.X; storeHigh(codeWord(at), s.Y, s.Sp); break; }       // TAS

        // NOPs, with the operands they read.
        case 0xEA: case 0x1A: case 0x3A: case 0x5A: case 0x7A: case 0xDA: case 0xFA: s.Pc = at; break;
        case 0x80: case 0x82: case 0x89: case 0xC2: case 0xE2: s.Pc = Word(s.Pc + 2u); break;
        case 0x04: case 0x44: case 0x64: zp(); break;
        case 0x14: case 0x34: case 0x54: case 0x74: case 0xD4: case 0xF4: zpx(); break;
        case 0x0C: read(abs()); break;
        case 0x1C: case 0x3C: case 0x5C: case 0x7C: case 0xDC: case 0xFC: read(absx(true)); break;

        // JAM: the CPU stops until reset; the PC stays on the opcode.
        default: cycles -= CycleTable[op]; return tStop::Jam;
      }
    return std::nullopt;
  };

  const auto finish = [&](tStop stop) {
    State = s, Watch = watch, CycleCount = cycles, LastPc = pc;
    return stop;
  };
  while (cycles < stopAt) {
    pc = s.Pc;
    if constexpr (requires { bus.Fetch(pc, cycles); }) {
      bus.Fetch(pc, cycles);
      stopIfAsked();
    }
    const std::optional<tStop> end = MayRunFromIo(pc) ? step(std::true_type{}) : step(std::false_type{});
    if (end) [[unlikely]] return finish(*end);
  }
  return finish(bus.StopRequested() ? tStop::Bus : tStop::Budget);
}

}  // namespace emulator
