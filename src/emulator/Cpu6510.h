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

#include "emulator/Opcodes.h"

// The interpreter's helpers are always inlined: its registers then stay in
// the host's registers.
#if defined(__GNUC__) || defined(__clang__)
#define KAVRO_INLINE __attribute__((always_inline))
#define KAVRO_NOINLINE __attribute__((noinline))
// GCC's computed goto: handlers that jump to the next one themselves. clang
// does better with a switch.
#if !defined(__clang__)
#define KAVRO_THREADED 1
#endif
#define KAVRO_COLD __attribute__((noinline, cold))
#else
#define KAVRO_INLINE
#define KAVRO_NOINLINE
#define KAVRO_COLD
#endif
#ifndef KAVRO_THREADED
#define KAVRO_THREADED 0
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
  // A register of type T held in a word of its own, stored and loaded
  // whole.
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
  // A register as a run keeps it. GCC keeps a run's registers in the host's
  // registers as they are; clang leaves some in memory and reads them back
  // wider than it stored them, which waits for the stores (a fifth of a
  // decrunch's time): for clang each is a word of its own.
#if defined(__clang__)
  template <class T>
  using tRegister = tWide<T>;
#else
  template <class T>
  using tRegister = T;
#endif
  // The registers and flags.
  struct tState {
    tRegister<std::uint16_t> Pc = 0;
    tRegister<std::uint8_t> A = 0, X = 0, Y = 0, Sp = 0xFF;
    tRegister<std::uint8_t> NegativeOf = 0, ZeroOf = 1;  // N is bit 7 of one, Z is set when the other is 0
    tRegister<bool> Carry = false, Overflow = false, Decimal = false, Interrupt = false;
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
  static std::uint8_t Increment(tState&, std::uint8_t v) { return Lo(v + 1u); }
  static std::uint8_t Decrement(tState&, std::uint8_t v) { return Lo(v - 1u); }

  // The registers and the status register in one word, for telling states
  // apart.
  KAVRO_INLINE static std::uint64_t Key(const tState& s) {
    return std::uint64_t{s.Pc} | std::uint64_t{s.A} << 16 | std::uint64_t{s.X} << 24 | std::uint64_t{s.Y} << 32 |
           std::uint64_t{s.Sp} << 40 | std::uint64_t{GetP(s)} << 48;
  }
  // A copy field by field: a copy of the whole would make the compiler keep
  // the state as one block in memory instead of each register on its own.
  KAVRO_INLINE static void Keep(tState& to, const tState& from) {
    to.Pc = from.Pc, to.A = from.A, to.X = from.X, to.Y = from.Y, to.Sp = from.Sp;
    to.NegativeOf = from.NegativeOf, to.ZeroOf = from.ZeroOf;
    to.Carry = from.Carry, to.Overflow = from.Overflow, to.Decimal = from.Decimal, to.Interrupt = from.Interrupt;
  }

  // The instructions whose bytes may lie in I/O: those starting at $CFFE
  // to $DFFF.
  static bool MayRunFromIo(std::uint16_t pc) { return Word(pc - 0xCFFEu) < 0x1002u; }

  // What a run changes, as Run keeps it while it runs.
  struct tRunState {
    tState S;
    tLoopWatch Watch;
    std::uint64_t Cycles = 0;
    // A stop the bus asks for ends the run after the instruction that
    // asked: the cycle limit falls to 0.
    std::uint64_t StopAt = 0;
    std::uint16_t Pc = 0;  // where the instruction being carried out starts
  };
  KAVRO_INLINE static void Keep(tRunState& to, const tRunState& from) {
    Keep(to.S, from.S);
    to.Watch = from.Watch;
    to.Cycles = from.Cycles, to.StopAt = from.StopAt, to.Pc = from.Pc;
  }
  template <bool FromIo>
  struct tRunner;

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

// One run's state in a local object whose helpers are all inlined, so that
// the compiler can keep each register in a host register: no closure holds
// its address. FromIo: the instructions' bytes may lie in I/O, and are read
// as data is; a runner runs while that stays so.
#if KAVRO_THREADED
// Labels as values and computed gotos are GCC's, not ISO C++'s.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#endif
template <class tBus>
template <bool FromIo>
struct tCpu6510<tBus>::tRunner : tRunState {
  using tRunState::S, tRunState::Watch, tRunState::Cycles, tRunState::StopAt, tRunState::Pc;
  tBus& Bus;

  tRunner(tBus& bus, const tRunState& state) : Bus(bus) { Keep(*this, state); }

  // Runs from state until the limit, a stop, or the PC leaving or entering
  // the instructions FromIo is for; state is left where it stopped.
  static std::optional<tStop> Go(tBus& bus, tRunState& state) {
    tRunner r(bus, state);
    std::optional<tStop> end;
    std::uint8_t op = 0;
    std::uint16_t at = 0;
#if KAVRO_THREADED
    // Each handler starts the next instruction itself: the host predicts
    // an opcode's successor from where it jumps.
    static const void* const handlers[256] = {
        &&Op00, &&Op01, &&Op02, &&Op03, &&Op04, &&Op05, &&Op06, &&Op07, &&Op08, &&Op09, &&Op0A, &&Op0B, &&Op0C, &&Op0D, &&Op0E, &&Op0F,
        &&Op10, &&Op11, &&Op12, &&Op13, &&Op14, &&Op15, &&Op16, &&Op17, &&Op18, &&Op19, &&Op1A, &&Op1B, &&Op1C, &&Op1D, &&Op1E, &&Op1F,
        &&Op20, &&Op21, &&Op22, &&Op23, &&Op24, &&Op25, &&Op26, &&Op27, &&Op28, &&Op29, &&Op2A, &&Op2B, &&Op2C, &&Op2D, &&Op2E, &&Op2F,
        &&Op30, &&Op31, &&Op32, &&Op33, &&Op34, &&Op35, &&Op36, &&Op37, &&Op38, &&Op39, &&Op3A, &&Op3B, &&Op3C, &&Op3D, &&Op3E, &&Op3F,
        &&Op40, &&Op41, &&Op42, &&Op43, &&Op44, &&Op45, &&Op46, &&Op47, &&Op48, &&Op49, &&Op4A, &&Op4B, &&Op4C, &&Op4D, &&Op4E, &&Op4F,
        &&Op50, &&Op51, &&Op52, &&Op53, &&Op54, &&Op55, &&Op56, &&Op57, &&Op58, &&Op59, &&Op5A, &&Op5B, &&Op5C, &&Op5D, &&Op5E, &&Op5F,
        &&Op60, &&Op61, &&Op62, &&Op63, &&Op64, &&Op65, &&Op66, &&Op67, &&Op68, &&Op69, &&Op6A, &&Op6B, &&Op6C, &&Op6D, &&Op6E, &&Op6F,
        &&Op70, &&Op71, &&Op72, &&Op73, &&Op74, &&Op75, &&Op76, &&Op77, &&Op78, &&Op79, &&Op7A, &&Op7B, &&Op7C, &&Op7D, &&Op7E, &&Op7F,
        &&Op80, &&Op81, &&Op82, &&Op83, &&Op84, &&Op85, &&Op86, &&Op87, &&Op88, &&Op89, &&Op8A, &&Op8B, &&Op8C, &&Op8D, &&Op8E, &&Op8F,
        &&Op90, &&Op91, &&Op92, &&Op93, &&Op94, &&Op95, &&Op96, &&Op97, &&Op98, &&Op99, &&Op9A, &&Op9B, &&Op9C, &&Op9D, &&Op9E, &&Op9F,
        &&OpA0, &&OpA1, &&OpA2, &&OpA3, &&OpA4, &&OpA5, &&OpA6, &&OpA7, &&OpA8, &&OpA9, &&OpAA, &&OpAB, &&OpAC, &&OpAD, &&OpAE, &&OpAF,
        &&OpB0, &&OpB1, &&OpB2, &&OpB3, &&OpB4, &&OpB5, &&OpB6, &&OpB7, &&OpB8, &&OpB9, &&OpBA, &&OpBB, &&OpBC, &&OpBD, &&OpBE, &&OpBF,
        &&OpC0, &&OpC1, &&OpC2, &&OpC3, &&OpC4, &&OpC5, &&OpC6, &&OpC7, &&OpC8, &&OpC9, &&OpCA, &&OpCB, &&OpCC, &&OpCD, &&OpCE, &&OpCF,
        &&OpD0, &&OpD1, &&OpD2, &&OpD3, &&OpD4, &&OpD5, &&OpD6, &&OpD7, &&OpD8, &&OpD9, &&OpDA, &&OpDB, &&OpDC, &&OpDD, &&OpDE, &&OpDF,
        &&OpE0, &&OpE1, &&OpE2, &&OpE3, &&OpE4, &&OpE5, &&OpE6, &&OpE7, &&OpE8, &&OpE9, &&OpEA, &&OpEB, &&OpEC, &&OpED, &&OpEE, &&OpEF,
        &&OpF0, &&OpF1, &&OpF2, &&OpF3, &&OpF4, &&OpF5, &&OpF6, &&OpF7, &&OpF8, &&OpF9, &&OpFA, &&OpFB, &&OpFC, &&OpFD, &&OpFE, &&OpFF,
    };
#define KAVRO_OP(hex) Op##hex:
#define KAVRO_NEXT                  \
  do {                              \
    if (!r.Begin(op, at)) goto out; \
    goto* handlers[op];             \
  } while (false)
    KAVRO_NEXT;
#else
#define KAVRO_OP(hex) case 0x##hex:
#define KAVRO_NEXT break
    while (r.Begin(op, at)) {
      switch (op) {
#endif
#define KAVRO_END(stop) \
  do {                  \
    end = stop;         \
    goto out;           \
  } while (false)
        // Loads and stores.
        KAVRO_OP(A9) r.S.A = r.Imm(); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(A5) r.S.A = r.LoadLow(r.Zp()); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(B5) r.S.A = r.LoadLow(r.Zpx()); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(AD) r.S.A = r.Load(r.Abs()); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(BD) r.S.A = r.Load(r.AbsX(true)); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(B9) r.S.A = r.Load(r.AbsY(true)); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(A1) r.S.A = r.Load(r.IndX()); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(B1) r.S.A = r.Load(r.IndY(true)); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(A2) r.S.X = r.Imm(); SetNZ(r.S, r.S.X); KAVRO_NEXT;
        KAVRO_OP(A6) r.S.X = r.LoadLow(r.Zp()); SetNZ(r.S, r.S.X); KAVRO_NEXT;
        KAVRO_OP(B6) r.S.X = r.LoadLow(r.Zpy()); SetNZ(r.S, r.S.X); KAVRO_NEXT;
        KAVRO_OP(AE) r.S.X = r.Load(r.Abs()); SetNZ(r.S, r.S.X); KAVRO_NEXT;
        KAVRO_OP(BE) r.S.X = r.Load(r.AbsY(true)); SetNZ(r.S, r.S.X); KAVRO_NEXT;
        KAVRO_OP(A0) r.S.Y = r.Imm(); SetNZ(r.S, r.S.Y); KAVRO_NEXT;
        KAVRO_OP(A4) r.S.Y = r.LoadLow(r.Zp()); SetNZ(r.S, r.S.Y); KAVRO_NEXT;
        KAVRO_OP(B4) r.S.Y = r.LoadLow(r.Zpx()); SetNZ(r.S, r.S.Y); KAVRO_NEXT;
        KAVRO_OP(AC) r.S.Y = r.Load(r.Abs()); SetNZ(r.S, r.S.Y); KAVRO_NEXT;
        KAVRO_OP(BC) r.S.Y = r.Load(r.AbsX(true)); SetNZ(r.S, r.S.Y); KAVRO_NEXT;
        KAVRO_OP(85) r.StoreLow(r.Zp(), r.S.A); KAVRO_NEXT;
        KAVRO_OP(95) r.StoreLow(r.Zpx(), r.S.A); KAVRO_NEXT;
        KAVRO_OP(8D) r.Store(r.Abs(), r.S.A); KAVRO_NEXT;
        KAVRO_OP(9D) r.Store(r.AbsX(false), r.S.A); KAVRO_NEXT;
        KAVRO_OP(99) r.Store(r.AbsY(false), r.S.A); KAVRO_NEXT;
        KAVRO_OP(81) r.Store(r.IndX(), r.S.A); KAVRO_NEXT;
        KAVRO_OP(91) r.Store(r.IndY(false), r.S.A); KAVRO_NEXT;
        KAVRO_OP(86) r.StoreLow(r.Zp(), r.S.X); KAVRO_NEXT;
        KAVRO_OP(96) r.StoreLow(r.Zpy(), r.S.X); KAVRO_NEXT;
        KAVRO_OP(8E) r.Store(r.Abs(), r.S.X); KAVRO_NEXT;
        KAVRO_OP(84) r.StoreLow(r.Zp(), r.S.Y); KAVRO_NEXT;
        KAVRO_OP(94) r.StoreLow(r.Zpx(), r.S.Y); KAVRO_NEXT;
        KAVRO_OP(8C) r.Store(r.Abs(), r.S.Y); KAVRO_NEXT;

        // Register transfers and the stack.
        KAVRO_OP(AA) r.S.X = r.S.A; SetNZ(r.S, r.S.X); r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(A8) r.S.Y = r.S.A; SetNZ(r.S, r.S.Y); r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(8A) r.S.A = r.S.X; SetNZ(r.S, r.S.A); r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(98) r.S.A = r.S.Y; SetNZ(r.S, r.S.A); r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(BA) r.S.X = r.S.Sp; SetNZ(r.S, r.S.X); r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(9A) r.S.Sp = r.S.X; r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(48) r.Push(r.S.A); r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(08) r.Push(GetP(r.S) | flag::B); r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(68) r.S.A = r.Pull(); SetNZ(r.S, r.S.A); r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(28) SetP(r.S, r.Pull()); r.S.Pc = at; KAVRO_NEXT;

        // Arithmetic and logic.
        KAVRO_OP(69) Adc(r.S, r.Imm()); KAVRO_NEXT;
        KAVRO_OP(65) Adc(r.S, r.LoadLow(r.Zp())); KAVRO_NEXT;
        KAVRO_OP(75) Adc(r.S, r.LoadLow(r.Zpx())); KAVRO_NEXT;
        KAVRO_OP(6D) Adc(r.S, r.Load(r.Abs())); KAVRO_NEXT;
        KAVRO_OP(7D) Adc(r.S, r.Load(r.AbsX(true))); KAVRO_NEXT;
        KAVRO_OP(79) Adc(r.S, r.Load(r.AbsY(true))); KAVRO_NEXT;
        KAVRO_OP(61) Adc(r.S, r.Load(r.IndX())); KAVRO_NEXT;
        KAVRO_OP(71) Adc(r.S, r.Load(r.IndY(true))); KAVRO_NEXT;
        KAVRO_OP(E9) KAVRO_OP(EB) Sbc(r.S, r.Imm()); KAVRO_NEXT;
        KAVRO_OP(E5) Sbc(r.S, r.LoadLow(r.Zp())); KAVRO_NEXT;
        KAVRO_OP(F5) Sbc(r.S, r.LoadLow(r.Zpx())); KAVRO_NEXT;
        KAVRO_OP(ED) Sbc(r.S, r.Load(r.Abs())); KAVRO_NEXT;
        KAVRO_OP(FD) Sbc(r.S, r.Load(r.AbsX(true))); KAVRO_NEXT;
        KAVRO_OP(F9) Sbc(r.S, r.Load(r.AbsY(true))); KAVRO_NEXT;
        KAVRO_OP(E1) Sbc(r.S, r.Load(r.IndX())); KAVRO_NEXT;
        KAVRO_OP(F1) Sbc(r.S, r.Load(r.IndY(true))); KAVRO_NEXT;
        KAVRO_OP(29) r.S.A &= r.Imm(); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(25) r.S.A &= r.LoadLow(r.Zp()); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(35) r.S.A &= r.LoadLow(r.Zpx()); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(2D) r.S.A &= r.Load(r.Abs()); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(3D) r.S.A &= r.Load(r.AbsX(true)); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(39) r.S.A &= r.Load(r.AbsY(true)); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(21) r.S.A &= r.Load(r.IndX()); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(31) r.S.A &= r.Load(r.IndY(true)); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(09) r.S.A |= r.Imm(); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(05) r.S.A |= r.LoadLow(r.Zp()); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(15) r.S.A |= r.LoadLow(r.Zpx()); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(0D) r.S.A |= r.Load(r.Abs()); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(1D) r.S.A |= r.Load(r.AbsX(true)); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(19) r.S.A |= r.Load(r.AbsY(true)); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(01) r.S.A |= r.Load(r.IndX()); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(11) r.S.A |= r.Load(r.IndY(true)); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(49) r.S.A ^= r.Imm(); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(45) r.S.A ^= r.LoadLow(r.Zp()); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(55) r.S.A ^= r.LoadLow(r.Zpx()); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(4D) r.S.A ^= r.Load(r.Abs()); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(5D) r.S.A ^= r.Load(r.AbsX(true)); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(59) r.S.A ^= r.Load(r.AbsY(true)); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(41) r.S.A ^= r.Load(r.IndX()); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(51) r.S.A ^= r.Load(r.IndY(true)); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(C9) Compare(r.S, r.S.A, r.Imm()); KAVRO_NEXT;
        KAVRO_OP(C5) Compare(r.S, r.S.A, r.LoadLow(r.Zp())); KAVRO_NEXT;
        KAVRO_OP(D5) Compare(r.S, r.S.A, r.LoadLow(r.Zpx())); KAVRO_NEXT;
        KAVRO_OP(CD) Compare(r.S, r.S.A, r.Load(r.Abs())); KAVRO_NEXT;
        KAVRO_OP(DD) Compare(r.S, r.S.A, r.Load(r.AbsX(true))); KAVRO_NEXT;
        KAVRO_OP(D9) Compare(r.S, r.S.A, r.Load(r.AbsY(true))); KAVRO_NEXT;
        KAVRO_OP(C1) Compare(r.S, r.S.A, r.Load(r.IndX())); KAVRO_NEXT;
        KAVRO_OP(D1) Compare(r.S, r.S.A, r.Load(r.IndY(true))); KAVRO_NEXT;
        KAVRO_OP(E0) Compare(r.S, r.S.X, r.Imm()); KAVRO_NEXT;
        KAVRO_OP(E4) Compare(r.S, r.S.X, r.LoadLow(r.Zp())); KAVRO_NEXT;
        KAVRO_OP(EC) Compare(r.S, r.S.X, r.Load(r.Abs())); KAVRO_NEXT;
        KAVRO_OP(C0) Compare(r.S, r.S.Y, r.Imm()); KAVRO_NEXT;
        KAVRO_OP(C4) Compare(r.S, r.S.Y, r.LoadLow(r.Zp())); KAVRO_NEXT;
        KAVRO_OP(CC) Compare(r.S, r.S.Y, r.Load(r.Abs())); KAVRO_NEXT;
        KAVRO_OP(24) Bit(r.S, r.LoadLow(r.Zp())); KAVRO_NEXT;
        KAVRO_OP(2C) Bit(r.S, r.Load(r.Abs())); KAVRO_NEXT;

        // Increments, decrements and shifts.
        KAVRO_OP(E8) r.S.X = Lo(r.S.X + 1u); SetNZ(r.S, r.S.X); r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(C8) r.S.Y = Lo(r.S.Y + 1u); SetNZ(r.S, r.S.Y); r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(CA) r.S.X = Lo(r.S.X - 1u); SetNZ(r.S, r.S.X); r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(88) r.S.Y = Lo(r.S.Y - 1u); SetNZ(r.S, r.S.Y); r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(E6) SetNZ(r.S, r.ModifyLow(r.Zp(), Increment)); KAVRO_NEXT;
        KAVRO_OP(F6) SetNZ(r.S, r.ModifyLow(r.Zpx(), Increment)); KAVRO_NEXT;
        KAVRO_OP(EE) SetNZ(r.S, r.Modify(r.Abs(), Increment)); KAVRO_NEXT;
        KAVRO_OP(FE) SetNZ(r.S, r.Modify(r.AbsX(false), Increment)); KAVRO_NEXT;
        KAVRO_OP(C6) SetNZ(r.S, r.ModifyLow(r.Zp(), Decrement)); KAVRO_NEXT;
        KAVRO_OP(D6) SetNZ(r.S, r.ModifyLow(r.Zpx(), Decrement)); KAVRO_NEXT;
        KAVRO_OP(CE) SetNZ(r.S, r.Modify(r.Abs(), Decrement)); KAVRO_NEXT;
        KAVRO_OP(DE) SetNZ(r.S, r.Modify(r.AbsX(false), Decrement)); KAVRO_NEXT;
        KAVRO_OP(0A) r.S.A = Asl(r.S, r.S.A); r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(4A) r.S.A = Lsr(r.S, r.S.A); r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(2A) r.S.A = Rol(r.S, r.S.A); r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(6A) r.S.A = Ror(r.S, r.S.A); r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(06) r.ModifyLow(r.Zp(), Asl); KAVRO_NEXT;
        KAVRO_OP(16) r.ModifyLow(r.Zpx(), Asl); KAVRO_NEXT;
        KAVRO_OP(0E) r.Modify(r.Abs(), Asl); KAVRO_NEXT;
        KAVRO_OP(1E) r.Modify(r.AbsX(false), Asl); KAVRO_NEXT;
        KAVRO_OP(46) r.ModifyLow(r.Zp(), Lsr); KAVRO_NEXT;
        KAVRO_OP(56) r.ModifyLow(r.Zpx(), Lsr); KAVRO_NEXT;
        KAVRO_OP(4E) r.Modify(r.Abs(), Lsr); KAVRO_NEXT;
        KAVRO_OP(5E) r.Modify(r.AbsX(false), Lsr); KAVRO_NEXT;
        KAVRO_OP(26) r.ModifyLow(r.Zp(), Rol); KAVRO_NEXT;
        KAVRO_OP(36) r.ModifyLow(r.Zpx(), Rol); KAVRO_NEXT;
        KAVRO_OP(2E) r.Modify(r.Abs(), Rol); KAVRO_NEXT;
        KAVRO_OP(3E) r.Modify(r.AbsX(false), Rol); KAVRO_NEXT;
        KAVRO_OP(66) r.ModifyLow(r.Zp(), Ror); KAVRO_NEXT;
        KAVRO_OP(76) r.ModifyLow(r.Zpx(), Ror); KAVRO_NEXT;
        KAVRO_OP(6E) r.Modify(r.Abs(), Ror); KAVRO_NEXT;
        KAVRO_OP(7E) r.Modify(r.AbsX(false), Ror); KAVRO_NEXT;

        // Flags.
        KAVRO_OP(18) r.S.Carry = false; r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(38) r.S.Carry = true; r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(58) r.S.Interrupt = false; r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(78) r.S.Interrupt = true; r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(B8) r.S.Overflow = false; r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(D8) r.S.Decimal = false; r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(F8) r.S.Decimal = true; r.S.Pc = at; KAVRO_NEXT;

        // Branches.
        KAVRO_OP(10) if (r.Branch((r.S.NegativeOf & 0x80) == 0)) KAVRO_END(tStop::Loop); KAVRO_NEXT;
        KAVRO_OP(30) if (r.Branch((r.S.NegativeOf & 0x80) != 0)) KAVRO_END(tStop::Loop); KAVRO_NEXT;
        KAVRO_OP(50) if (r.Branch(!r.S.Overflow)) KAVRO_END(tStop::Loop); KAVRO_NEXT;
        KAVRO_OP(70) if (r.Branch(r.S.Overflow)) KAVRO_END(tStop::Loop); KAVRO_NEXT;
        KAVRO_OP(90) if (r.Branch(!r.S.Carry)) KAVRO_END(tStop::Loop); KAVRO_NEXT;
        KAVRO_OP(B0) if (r.Branch(r.S.Carry)) KAVRO_END(tStop::Loop); KAVRO_NEXT;
        KAVRO_OP(D0) if (r.Branch(r.S.ZeroOf != 0)) KAVRO_END(tStop::Loop); KAVRO_NEXT;
        KAVRO_OP(F0) if (r.Branch(r.S.ZeroOf == 0)) KAVRO_END(tStop::Loop); KAVRO_NEXT;

        // Jumps, calls and returns: the bus hears of each first.
        KAVRO_OP(4C) KAVRO_OP(6C) {
          const std::uint16_t operand = r.CodeWord(at);
          const std::uint16_t to = op == 0x4C ? operand : r.LoadWordInPage(operand);
          const tTransferAction action = r.Transfer(tTransfer::Jump, to);
          if (action == tTransferAction::Stop) KAVRO_END(tStop::Bus);
          if (action == tTransferAction::Return) {
            r.S.Carry = false;
            if (!r.ReturnFromCall()) KAVRO_END(tStop::Bus);
            KAVRO_NEXT;
          }
          r.S.Pc = to;
          if (r.LoopsForEver()) KAVRO_END(tStop::Loop);
          KAVRO_NEXT;
        }
        KAVRO_OP(20) {
          const std::uint16_t to = r.CodeWord(at);
          const tTransferAction action = r.Transfer(tTransfer::Call, to);
          if (action == tTransferAction::Stop) KAVRO_END(tStop::Bus);
          if (action == tTransferAction::Return) {
            r.S.Carry = false;
            r.S.Pc = Word(r.S.Pc + 3u);
            KAVRO_NEXT;
          }
          const auto back = Word(r.S.Pc + 2u);
          r.Push(Lo(back >> 8));
          r.Push(Lo(back));
          r.S.Pc = to;
          KAVRO_NEXT;
        }
        KAVRO_OP(60)
          if (!r.ReturnFromCall()) KAVRO_END(tStop::Bus);
          KAVRO_NEXT;
        KAVRO_OP(40) {
          const std::uint8_t sp = r.S.Sp;
          const std::uint8_t p = r.Pull();
          const std::uint8_t low = r.Pull();
          const auto to = static_cast<std::uint16_t>((r.Pull() << 8) | low);
          if (r.Transfer(tTransfer::ReturnFromInterrupt, to) == tTransferAction::Stop) {
            r.S.Sp = sp;
            KAVRO_END(tStop::Bus);
          }
          SetP(r.S, p);
          r.S.Pc = to;
          KAVRO_NEXT;
        }
        KAVRO_OP(00) {
          const std::uint16_t to = r.LoadWord(0xFFFE);
          if (r.Transfer(tTransfer::Break, to) == tTransferAction::Stop) KAVRO_END(tStop::Bus);
          const auto back = Word(r.S.Pc + 2u);
          r.Push(Lo(back >> 8));
          r.Push(Lo(back));
          r.Push(GetP(r.S) | flag::B);
          r.S.Interrupt = true;
          r.S.Pc = to;
          KAVRO_NEXT;
        }

        // The stable undocumented opcodes.
        KAVRO_OP(A7) r.S.A = r.S.X = r.LoadLow(r.Zp()); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(B7) r.S.A = r.S.X = r.LoadLow(r.Zpy()); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(AF) r.S.A = r.S.X = r.Load(r.Abs()); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(BF) r.S.A = r.S.X = r.Load(r.AbsY(true)); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(A3) r.S.A = r.S.X = r.Load(r.IndX()); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(B3) r.S.A = r.S.X = r.Load(r.IndY(true)); SetNZ(r.S, r.S.A); KAVRO_NEXT;
        KAVRO_OP(87) r.StoreLow(r.Zp(), r.S.A & r.S.X); KAVRO_NEXT;
        KAVRO_OP(97) r.StoreLow(r.Zpy(), r.S.A & r.S.X); KAVRO_NEXT;
        KAVRO_OP(8F) r.Store(r.Abs(), r.S.A & r.S.X); KAVRO_NEXT;
        KAVRO_OP(83) r.Store(r.IndX(), r.S.A & r.S.X); KAVRO_NEXT;
        KAVRO_OP(07) KAVRO_OP(17) KAVRO_OP(0F) KAVRO_OP(1F) KAVRO_OP(1B) KAVRO_OP(03) KAVRO_OP(13) {  // SLO
          r.S.A |= r.Rmw(op, Asl);
          SetNZ(r.S, r.S.A);
          KAVRO_NEXT;
        }
        KAVRO_OP(27) KAVRO_OP(37) KAVRO_OP(2F) KAVRO_OP(3F) KAVRO_OP(3B) KAVRO_OP(23) KAVRO_OP(33) {  // RLA
          r.S.A &= r.Rmw(op, Rol);
          SetNZ(r.S, r.S.A);
          KAVRO_NEXT;
        }
        KAVRO_OP(47) KAVRO_OP(57) KAVRO_OP(4F) KAVRO_OP(5F) KAVRO_OP(5B) KAVRO_OP(43) KAVRO_OP(53) {  // SRE
          r.S.A ^= r.Rmw(op, Lsr);
          SetNZ(r.S, r.S.A);
          KAVRO_NEXT;
        }
        KAVRO_OP(67) KAVRO_OP(77) KAVRO_OP(6F) KAVRO_OP(7F) KAVRO_OP(7B) KAVRO_OP(63) KAVRO_OP(73) {  // RRA
          Adc(r.S, r.Rmw(op, Ror));
          KAVRO_NEXT;
        }
        KAVRO_OP(C7) KAVRO_OP(D7) KAVRO_OP(CF) KAVRO_OP(DF) KAVRO_OP(DB) KAVRO_OP(C3) KAVRO_OP(D3) {  // DCP
          Compare(r.S, r.S.A, r.Rmw(op, Decrement));
          KAVRO_NEXT;
        }
        KAVRO_OP(E7) KAVRO_OP(F7) KAVRO_OP(EF) KAVRO_OP(FF) KAVRO_OP(FB) KAVRO_OP(E3) KAVRO_OP(F3) {  // ISC
          Sbc(r.S, r.Rmw(op, Increment));
          KAVRO_NEXT;
        }
        KAVRO_OP(0B) KAVRO_OP(2B) r.S.A &= r.Imm(); SetNZ(r.S, r.S.A); r.S.Carry = (r.S.A & 0x80) != 0; KAVRO_NEXT;  // ANC
        KAVRO_OP(4B) r.S.A &= r.Imm(); r.S.A = Lsr(r.S, r.S.A); KAVRO_NEXT;                                    // ALR
        KAVRO_OP(6B) Arr(r.S, r.Imm()); KAVRO_NEXT;
        KAVRO_OP(CB) {  // SBX
          const unsigned t = static_cast<unsigned>(r.S.A & r.S.X) - r.Imm();
          r.S.Carry = t < 0x100;
          r.S.X = Lo(t);
          SetNZ(r.S, r.S.X);
          KAVRO_NEXT;
        }
        KAVRO_OP(BB) r.S.A = r.S.X = r.S.Sp = r.Load(r.AbsY(true)) & r.S.Sp; SetNZ(r.S, r.S.A); KAVRO_NEXT;  // LAS

        // The unstable ones, as a C64 usually shows them.
        KAVRO_OP(8B) r.S.A = (r.S.A | Magic) & r.S.X & r.Imm(); SetNZ(r.S, r.S.A); KAVRO_NEXT;  // ANE
        KAVRO_OP(AB) r.S.A = r.S.X = (r.S.A | Magic) & r.Imm(); SetNZ(r.S, r.S.A); KAVRO_NEXT;  // LXA
        KAVRO_OP(9F) { r.S.Pc = Word(r.S.Pc + 3u); r.StoreHigh(r.CodeWord(at), r.S.Y, r.S.A & r.S.X); KAVRO_NEXT; }                // SHA abs,y
        KAVRO_OP(93) { r.S.Pc = Word(r.S.Pc + 2u); r.StoreHigh(r.LowWord(r.Code(at)), r.S.Y, r.S.A & r.S.X); KAVRO_NEXT; } // SHA (zp),y
        KAVRO_OP(9E) { r.S.Pc = Word(r.S.Pc + 3u); r.StoreHigh(r.CodeWord(at), r.S.Y, r.S.X); KAVRO_NEXT; }                    // SHX
        KAVRO_OP(9C) { r.S.Pc = Word(r.S.Pc + 3u); r.StoreHigh(r.CodeWord(at), r.S.X, r.S.Y); KAVRO_NEXT; }                    // SHY
        KAVRO_OP(9B) { r.S.Pc = Word(r.S.Pc + 3u); r.S.Sp = r.S.A & r.S.X; r.StoreHigh(r.CodeWord(at), r.S.Y, r.S.Sp); KAVRO_NEXT; }       // TAS

        // NOPs, with the operands they read.
        KAVRO_OP(EA) KAVRO_OP(1A) KAVRO_OP(3A) KAVRO_OP(5A) KAVRO_OP(7A) KAVRO_OP(DA) KAVRO_OP(FA) r.S.Pc = at; KAVRO_NEXT;
        KAVRO_OP(80) KAVRO_OP(82) KAVRO_OP(89) KAVRO_OP(C2) KAVRO_OP(E2) r.S.Pc = Word(r.S.Pc + 2u); KAVRO_NEXT;
        KAVRO_OP(04) KAVRO_OP(44) KAVRO_OP(64) r.Zp(); KAVRO_NEXT;
        KAVRO_OP(14) KAVRO_OP(34) KAVRO_OP(54) KAVRO_OP(74) KAVRO_OP(D4) KAVRO_OP(F4) r.Zpx(); KAVRO_NEXT;
        KAVRO_OP(0C) r.Load(r.Abs()); KAVRO_NEXT;
        KAVRO_OP(1C) KAVRO_OP(3C) KAVRO_OP(5C) KAVRO_OP(7C) KAVRO_OP(DC) KAVRO_OP(FC) r.Load(r.AbsX(true)); KAVRO_NEXT;

        // JAM: the CPU stops until reset; the PC stays on the opcode.
        KAVRO_OP(02) KAVRO_OP(12) KAVRO_OP(22) KAVRO_OP(32) KAVRO_OP(42) KAVRO_OP(52)
        KAVRO_OP(62) KAVRO_OP(72) KAVRO_OP(92) KAVRO_OP(B2) KAVRO_OP(D2) KAVRO_OP(F2)
        r.Cycles -= CycleTable[op];
        KAVRO_END(tStop::Jam);

#if !KAVRO_THREADED
      }
    }
#endif
#undef KAVRO_OP
#undef KAVRO_END
#undef KAVRO_NEXT
  out:
    Keep(state, r);
    return end;
  }

  // The value ANE and LXA take from the data bus on a C64's 6510.
  static constexpr std::uint8_t Magic = 0xEE;

  KAVRO_INLINE void StopIfAsked() {
    if (Bus.StopRequested()) [[unlikely]] StopAt = 0;
  }

  // Memory as the instruction at Pc sees it.
  KAVRO_INLINE std::uint8_t Load(std::uint16_t a) {
    if (Bus.IsIo(a)) [[unlikely]] {
      const std::uint8_t v = Bus.ReadIo(a, Pc);
      StopIfAsked();
      return v;
    }
    return Bus.Ram[a];
  }
  KAVRO_INLINE void Store(std::uint16_t a, std::uint8_t v) {
    if (Bus.IsIo(a)) [[unlikely]] {
      Bus.WriteIo(a, v, Pc);
      StopIfAsked();
      return;
    }
    Bus.Write(a, v, Pc);
  }
  KAVRO_INLINE std::uint8_t LoadLow(std::uint16_t a) { return Bus.Ram[a]; }
  KAVRO_INLINE void StoreLow(std::uint16_t a, std::uint8_t v) { Bus.WriteLow(a, v); }
  KAVRO_INLINE std::uint16_t LoadWord(std::uint16_t a) {
    const std::uint8_t low = Load(a);
    return static_cast<std::uint16_t>(low | Load(Word(a + 1u)) << 8);
  }
  // The 6502 reads a pointer's high byte from the same page.
  KAVRO_INLINE std::uint16_t LoadWordInPage(std::uint16_t a) {
    const std::uint8_t low = Load(a);
    return static_cast<std::uint16_t>(low | Load(static_cast<std::uint16_t>((a & 0xFF00) | ((a + 1) & 0xFF))) << 8);
  }
  KAVRO_INLINE std::uint16_t LowWord(std::uint8_t a) {
    return static_cast<std::uint16_t>(Bus.Ram[a] | Bus.Ram[Lo(a + 1u)] << 8);
  }
  // The instruction's own bytes.
  KAVRO_INLINE std::uint8_t Code(std::uint16_t a) {
    if constexpr (FromIo) return Load(a);
    return Bus.Ram[a];
  }
  KAVRO_INLINE std::uint16_t CodeWord(std::uint16_t a) {
    const std::uint8_t low = Code(a);
    return static_cast<std::uint16_t>(low | Code(Word(a + 1u)) << 8);
  }
  KAVRO_INLINE void Push(std::uint8_t v) {
    StoreLow(static_cast<std::uint16_t>(0x100 | S.Sp), v);
    S.Sp = Lo(S.Sp - 1u);
  }
  KAVRO_INLINE std::uint8_t Pull() {
    S.Sp = Lo(S.Sp + 1u);
    return Bus.Ram[0x100 | S.Sp];
  }
  KAVRO_INLINE tTransferAction Transfer(tTransfer kind, std::uint16_t to) {
    const tTransferAction action = Bus.Transfer(kind, Pc, to, S.Sp);
    StopIfAsked();
    return action;
  }
  // RTS: false when the bus stops the return, which then has not happened.
  KAVRO_INLINE bool ReturnFromCall() {
    const std::uint8_t sp = S.Sp;
    const std::uint8_t low = Pull();
    const auto to = Word(((unsigned{Pull()} << 8) | low) + 1u);
    if (Transfer(tTransfer::Return, to) == tTransferAction::Stop) {
      S.Sp = sp;
      return false;
    }
    S.Pc = to;
    return true;
  }

  // Detects a loop that writes nothing: with memory unchanged the machine is
  // its registers, so a state seen again means it runs for ever.
  KAVRO_INLINE bool LoopsForEver() {
    tLoopWatch& w = Watch;
    const std::uint64_t changes = Bus.Changes();
    const std::uint64_t state = Key(S);
    if (changes != w.Changes) [[likely]] {
      w.Changes = changes;
      w.Saved = state, w.Power = 1, w.Length = 0;
      return false;
    }
    if (state == w.Saved) return true;
    if (++w.Length == w.Power) w.Saved = state, w.Power *= 2, w.Length = 0;
    return false;
  }

  // Operands and effective addresses, each moving the PC past the operand.
  KAVRO_INLINE std::uint16_t At() const { return Word(Pc + 1u); }
  KAVRO_INLINE std::uint8_t Imm() { S.Pc = Word(S.Pc + 2u); return Code(At()); }
  KAVRO_INLINE std::uint16_t Zp() { S.Pc = Word(S.Pc + 2u); return Code(At()); }
  KAVRO_INLINE std::uint16_t Zpx() { S.Pc = Word(S.Pc + 2u); return Lo(Code(At()) + S.X); }
  KAVRO_INLINE std::uint16_t Zpy() { S.Pc = Word(S.Pc + 2u); return Lo(Code(At()) + S.Y); }
  KAVRO_INLINE std::uint16_t Abs() { S.Pc = Word(S.Pc + 3u); return CodeWord(At()); }
  // Indexed modes; reads take a cycle more when the index crosses a page.
  KAVRO_INLINE std::uint16_t Indexed(std::uint16_t base, std::uint8_t index, bool reads) {
    const auto a = Word(base + index);
    if (reads && ((a ^ base) & 0xFF00)) ++Cycles;
    return a;
  }
  KAVRO_INLINE std::uint16_t AbsX(bool reads) { S.Pc = Word(S.Pc + 3u); return Indexed(CodeWord(At()), S.X, reads); }
  KAVRO_INLINE std::uint16_t AbsY(bool reads) { S.Pc = Word(S.Pc + 3u); return Indexed(CodeWord(At()), S.Y, reads); }
  KAVRO_INLINE std::uint16_t IndX() {
    S.Pc = Word(S.Pc + 2u);
    return LowWord(Lo(Code(At()) + S.X));
  }
  KAVRO_INLINE std::uint16_t IndY(bool reads) {
    S.Pc = Word(S.Pc + 2u);
    return Indexed(LowWord(Code(At())), S.Y, reads);
  }
  // A branch; true when it finds the run looping for ever.
  KAVRO_INLINE bool Branch(bool taken) {
    const auto offset = static_cast<std::int8_t>(Code(At()));
    S.Pc = Word(S.Pc + 2u);
    if (!taken) return false;
    const auto target = Word(static_cast<unsigned>(S.Pc + offset));
    Cycles += ((target ^ S.Pc) & 0xFF00) ? 2u : 1u;
    S.Pc = target;
    return LoopsForEver();
  }
  // Read-modify-write: the 6502 writes the old value back first, which
  // matters only for I/O, and then the new one.
  template <class tChange>
  KAVRO_INLINE std::uint8_t Modify(std::uint16_t a, tChange change) {
    const std::uint8_t old = Load(a);
    if constexpr (requires { Bus.WriteBack(a, old); }) {
      Bus.WriteBack(a, old);
    } else {
      Store(a, old);
    }
    const std::uint8_t v = change(S, old);
    Store(a, v);
    return v;
  }
  template <class tChange>
  KAVRO_INLINE std::uint8_t ModifyLow(std::uint16_t a, tChange change) {
    const std::uint8_t old = Bus.Ram[a];
    if constexpr (requires { Bus.WriteBack(a, old); }) {
      Bus.WriteBack(a, old);
    } else {
      StoreLow(a, old);
    }
    const std::uint8_t v = change(S, old);
    StoreLow(a, v);
    return v;
  }
  // SHA, SHX, SHY, TAS: the value ANDed with the address's high byte + 1;
  // when the index crosses a page, that value becomes the high byte too.
  KAVRO_INLINE void StoreHigh(std::uint16_t base, std::uint8_t index, std::uint8_t value) {
    const auto a = Word(base + index);
    const auto v = static_cast<std::uint8_t>(value & Lo((base >> 8) + 1u));
    const auto target = ((a ^ base) & 0xFF00) ? static_cast<std::uint16_t>((v << 8) | (a & 0xFF)) : a;
    Store(target, v);
  }
  // The undocumented read-modify-write groups share one layout of modes.
  template <class tChange>
  KAVRO_INLINE std::uint8_t Rmw(std::uint8_t op, tChange change) {
    switch (op & 0x1F) {
      case 0x03: return Modify(IndX(), change);
      case 0x07: return ModifyLow(Zp(), change);
      case 0x0F: return Modify(Abs(), change);
      case 0x13: return Modify(IndY(false), change);
      case 0x17: return ModifyLow(Zpx(), change);
      case 0x1B: return Modify(AbsY(false), change);
      default: return Modify(AbsX(false), change);
    }
  }

  // Starts the next instruction, when there is one for this runner: the
  // limit not reached and the PC where FromIo is for.
  KAVRO_INLINE bool Begin(std::uint8_t& op, std::uint16_t& at) {
    if (Cycles >= StopAt || MayRunFromIo(S.Pc) != FromIo) return false;
    Pc = S.Pc;
    if constexpr (requires { Bus.Fetch(Pc, Cycles); }) {
      Bus.Fetch(Pc, Cycles);
      StopIfAsked();
    }
    op = Code(Pc);
    Cycles += CycleTable[op];
    at = At();
    return true;
  }
};

#if KAVRO_THREADED
#pragma GCC diagnostic pop
#endif

template <class tBus>
tStop tCpu6510<tBus>::Run(std::uint64_t limit) {
  if (CycleCount >= limit) return tStop::Budget;
  // Asked to stop before the run, it lets one instruction run.
  tRunState state{State, Watch, CycleCount, Bus.StopRequested() ? CycleCount + 1 : limit, LastPc};
  std::optional<tStop> end;
  while (!end && state.Cycles < state.StopAt) {
    end = MayRunFromIo(state.S.Pc) ? tRunner<true>::Go(Bus, state) : tRunner<false>::Go(Bus, state);
  }
  State = state.S, Watch = state.Watch, CycleCount = state.Cycles, LastPc = state.Pc;
  if (end) return *end;
  return Bus.StopRequested() ? tStop::Bus : tStop::Budget;
}

}  // namespace emulator
