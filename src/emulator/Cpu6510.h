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
template <class tBus>
template <bool FromIo>
struct tCpu6510<tBus>::tRunner : tRunState {
  using tRunState::S, tRunState::Watch, tRunState::Cycles, tRunState::StopAt, tRunState::Pc;
  tBus& Bus;

  tRunner(tBus& bus, const tRunState& state) : Bus(bus) {
    Keep(S, state.S);
    Watch = state.Watch;
    Cycles = state.Cycles, StopAt = state.StopAt, Pc = state.Pc;
  }

  // Runs from state until the limit, a stop, or the PC leaving or entering
  // the instructions FromIo is for; state is left where it stopped.
  static std::optional<tStop> Go(tBus& bus, tRunState& state) {
    tRunner r(bus, state);
    std::optional<tStop> end;
    while (r.Cycles < r.StopAt && MayRunFromIo(r.S.Pc) == FromIo) {
      end = r.Step();
      if (end) [[unlikely]] break;
    }
    Keep(state.S, r.S);
    state.Watch = r.Watch;
    state.Cycles = r.Cycles, state.StopAt = r.StopAt, state.Pc = r.Pc;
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

  // One instruction; a value when the run ends with it.
  KAVRO_INLINE std::optional<tStop> Step() {
    Pc = S.Pc;
    if constexpr (requires { Bus.Fetch(Pc, Cycles); }) {
      Bus.Fetch(Pc, Cycles);
      StopIfAsked();
    }
    const std::uint8_t op = Code(Pc);
    Cycles += CycleTable[op];
    const std::uint16_t at = At();

    switch (op) {
      // Loads and stores.
      case 0xA9: S.A = Imm(); SetNZ(S, S.A); break;
      case 0xA5: S.A = LoadLow(Zp()); SetNZ(S, S.A); break;
      case 0xB5: S.A = LoadLow(Zpx()); SetNZ(S, S.A); break;
      case 0xAD: S.A = Load(Abs()); SetNZ(S, S.A); break;
      case 0xBD: S.A = Load(AbsX(true)); SetNZ(S, S.A); break;
      case 0xB9: S.A = Load(AbsY(true)); SetNZ(S, S.A); break;
      case 0xA1: S.A = Load(IndX()); SetNZ(S, S.A); break;
      case 0xB1: S.A = Load(IndY(true)); SetNZ(S, S.A); break;
      case 0xA2: S.X = Imm(); SetNZ(S, S.X); break;
      case 0xA6: S.X = LoadLow(Zp()); SetNZ(S, S.X); break;
      case 0xB6: S.X = LoadLow(Zpy()); SetNZ(S, S.X); break;
      case 0xAE: S.X = Load(Abs()); SetNZ(S, S.X); break;
      case 0xBE: S.X = Load(AbsY(true)); SetNZ(S, S.X); break;
      case 0xA0: S.Y = Imm(); SetNZ(S, S.Y); break;
      case 0xA4: S.Y = LoadLow(Zp()); SetNZ(S, S.Y); break;
      case 0xB4: S.Y = LoadLow(Zpx()); SetNZ(S, S.Y); break;
      case 0xAC: S.Y = Load(Abs()); SetNZ(S, S.Y); break;
      case 0xBC: S.Y = Load(AbsX(true)); SetNZ(S, S.Y); break;
      case 0x85: StoreLow(Zp(), S.A); break;
      case 0x95: StoreLow(Zpx(), S.A); break;
      case 0x8D: Store(Abs(), S.A); break;
      case 0x9D: Store(AbsX(false), S.A); break;
      case 0x99: Store(AbsY(false), S.A); break;
      case 0x81: Store(IndX(), S.A); break;
      case 0x91: Store(IndY(false), S.A); break;
      case 0x86: StoreLow(Zp(), S.X); break;
      case 0x96: StoreLow(Zpy(), S.X); break;
      case 0x8E: Store(Abs(), S.X); break;
      case 0x84: StoreLow(Zp(), S.Y); break;
      case 0x94: StoreLow(Zpx(), S.Y); break;
      case 0x8C: Store(Abs(), S.Y); break;

      // Register transfers and the stack.
      case 0xAA: S.X = S.A; SetNZ(S, S.X); S.Pc = at; break;
      case 0xA8: S.Y = S.A; SetNZ(S, S.Y); S.Pc = at; break;
      case 0x8A: S.A = S.X; SetNZ(S, S.A); S.Pc = at; break;
      case 0x98: S.A = S.Y; SetNZ(S, S.A); S.Pc = at; break;
      case 0xBA: S.X = S.Sp; SetNZ(S, S.X); S.Pc = at; break;
      case 0x9A: S.Sp = S.X; S.Pc = at; break;
      case 0x48: Push(S.A); S.Pc = at; break;
      case 0x08: Push(GetP(S) | flag::B); S.Pc = at; break;
      case 0x68: S.A = Pull(); SetNZ(S, S.A); S.Pc = at; break;
      case 0x28: SetP(S, Pull()); S.Pc = at; break;

      // Arithmetic and logic.
      case 0x69: Adc(S, Imm()); break;
      case 0x65: Adc(S, LoadLow(Zp())); break;
      case 0x75: Adc(S, LoadLow(Zpx())); break;
      case 0x6D: Adc(S, Load(Abs())); break;
      case 0x7D: Adc(S, Load(AbsX(true))); break;
      case 0x79: Adc(S, Load(AbsY(true))); break;
      case 0x61: Adc(S, Load(IndX())); break;
      case 0x71: Adc(S, Load(IndY(true))); break;
      case 0xE9: case 0xEB: Sbc(S, Imm()); break;
      case 0xE5: Sbc(S, LoadLow(Zp())); break;
      case 0xF5: Sbc(S, LoadLow(Zpx())); break;
      case 0xED: Sbc(S, Load(Abs())); break;
      case 0xFD: Sbc(S, Load(AbsX(true))); break;
      case 0xF9: Sbc(S, Load(AbsY(true))); break;
      case 0xE1: Sbc(S, Load(IndX())); break;
      case 0xF1: Sbc(S, Load(IndY(true))); break;
      case 0x29: S.A &= Imm(); SetNZ(S, S.A); break;
      case 0x25: S.A &= LoadLow(Zp()); SetNZ(S, S.A); break;
      case 0x35: S.A &= LoadLow(Zpx()); SetNZ(S, S.A); break;
      case 0x2D: S.A &= Load(Abs()); SetNZ(S, S.A); break;
      case 0x3D: S.A &= Load(AbsX(true)); SetNZ(S, S.A); break;
      case 0x39: S.A &= Load(AbsY(true)); SetNZ(S, S.A); break;
      case 0x21: S.A &= Load(IndX()); SetNZ(S, S.A); break;
      case 0x31: S.A &= Load(IndY(true)); SetNZ(S, S.A); break;
      case 0x09: S.A |= Imm(); SetNZ(S, S.A); break;
      case 0x05: S.A |= LoadLow(Zp()); SetNZ(S, S.A); break;
      case 0x15: S.A |= LoadLow(Zpx()); SetNZ(S, S.A); break;
      case 0x0D: S.A |= Load(Abs()); SetNZ(S, S.A); break;
      case 0x1D: S.A |= Load(AbsX(true)); SetNZ(S, S.A); break;
      case 0x19: S.A |= Load(AbsY(true)); SetNZ(S, S.A); break;
      case 0x01: S.A |= Load(IndX()); SetNZ(S, S.A); break;
      case 0x11: S.A |= Load(IndY(true)); SetNZ(S, S.A); break;
      case 0x49: S.A ^= Imm(); SetNZ(S, S.A); break;
      case 0x45: S.A ^= LoadLow(Zp()); SetNZ(S, S.A); break;
      case 0x55: S.A ^= LoadLow(Zpx()); SetNZ(S, S.A); break;
      case 0x4D: S.A ^= Load(Abs()); SetNZ(S, S.A); break;
      case 0x5D: S.A ^= Load(AbsX(true)); SetNZ(S, S.A); break;
      case 0x59: S.A ^= Load(AbsY(true)); SetNZ(S, S.A); break;
      case 0x41: S.A ^= Load(IndX()); SetNZ(S, S.A); break;
      case 0x51: S.A ^= Load(IndY(true)); SetNZ(S, S.A); break;
      case 0xC9: Compare(S, S.A, Imm()); break;
      case 0xC5: Compare(S, S.A, LoadLow(Zp())); break;
      case 0xD5: Compare(S, S.A, LoadLow(Zpx())); break;
      case 0xCD: Compare(S, S.A, Load(Abs())); break;
      case 0xDD: Compare(S, S.A, Load(AbsX(true))); break;
      case 0xD9: Compare(S, S.A, Load(AbsY(true))); break;
      case 0xC1: Compare(S, S.A, Load(IndX())); break;
      case 0xD1: Compare(S, S.A, Load(IndY(true))); break;
      case 0xE0: Compare(S, S.X, Imm()); break;
      case 0xE4: Compare(S, S.X, LoadLow(Zp())); break;
      case 0xEC: Compare(S, S.X, Load(Abs())); break;
      case 0xC0: Compare(S, S.Y, Imm()); break;
      case 0xC4: Compare(S, S.Y, LoadLow(Zp())); break;
      case 0xCC: Compare(S, S.Y, Load(Abs())); break;
      case 0x24: Bit(S, LoadLow(Zp())); break;
      case 0x2C: Bit(S, Load(Abs())); break;

      // Increments, decrements and shifts.
      case 0xE8: S.X = Lo(S.X + 1u); SetNZ(S, S.X); S.Pc = at; break;
      case 0xC8: S.Y = Lo(S.Y + 1u); SetNZ(S, S.Y); S.Pc = at; break;
      case 0xCA: S.X = Lo(S.X - 1u); SetNZ(S, S.X); S.Pc = at; break;
      case 0x88: S.Y = Lo(S.Y - 1u); SetNZ(S, S.Y); S.Pc = at; break;
      case 0xE6: SetNZ(S, ModifyLow(Zp(), Increment)); break;
      case 0xF6: SetNZ(S, ModifyLow(Zpx(), Increment)); break;
      case 0xEE: SetNZ(S, Modify(Abs(), Increment)); break;
      case 0xFE: SetNZ(S, Modify(AbsX(false), Increment)); break;
      case 0xC6: SetNZ(S, ModifyLow(Zp(), Decrement)); break;
      case 0xD6: SetNZ(S, ModifyLow(Zpx(), Decrement)); break;
      case 0xCE: SetNZ(S, Modify(Abs(), Decrement)); break;
      case 0xDE: SetNZ(S, Modify(AbsX(false), Decrement)); break;
      case 0x0A: S.A = Asl(S, S.A); S.Pc = at; break;
      case 0x4A: S.A = Lsr(S, S.A); S.Pc = at; break;
      case 0x2A: S.A = Rol(S, S.A); S.Pc = at; break;
      case 0x6A: S.A = Ror(S, S.A); S.Pc = at; break;
      case 0x06: ModifyLow(Zp(), Asl); break;
      case 0x16: ModifyLow(Zpx(), Asl); break;
      case 0x0E: Modify(Abs(), Asl); break;
      case 0x1E: Modify(AbsX(false), Asl); break;
      case 0x46: ModifyLow(Zp(), Lsr); break;
      case 0x56: ModifyLow(Zpx(), Lsr); break;
      case 0x4E: Modify(Abs(), Lsr); break;
      case 0x5E: Modify(AbsX(false), Lsr); break;
      case 0x26: ModifyLow(Zp(), Rol); break;
      case 0x36: ModifyLow(Zpx(), Rol); break;
      case 0x2E: Modify(Abs(), Rol); break;
      case 0x3E: Modify(AbsX(false), Rol); break;
      case 0x66: ModifyLow(Zp(), Ror); break;
      case 0x76: ModifyLow(Zpx(), Ror); break;
      case 0x6E: Modify(Abs(), Ror); break;
      case 0x7E: Modify(AbsX(false), Ror); break;

      // Flags.
      case 0x18: S.Carry = false; S.Pc = at; break;
      case 0x38: S.Carry = true; S.Pc = at; break;
      case 0x58: S.Interrupt = false; S.Pc = at; break;
      case 0x78: S.Interrupt = true; S.Pc = at; break;
      case 0xB8: S.Overflow = false; S.Pc = at; break;
      case 0xD8: S.Decimal = false; S.Pc = at; break;
      case 0xF8: S.Decimal = true; S.Pc = at; break;

      // Branches.
      case 0x10: if (Branch((S.NegativeOf & 0x80) == 0)) return tStop::Loop; break;
      case 0x30: if (Branch((S.NegativeOf & 0x80) != 0)) return tStop::Loop; break;
      case 0x50: if (Branch(!S.Overflow)) return tStop::Loop; break;
      case 0x70: if (Branch(S.Overflow)) return tStop::Loop; break;
      case 0x90: if (Branch(!S.Carry)) return tStop::Loop; break;
      case 0xB0: if (Branch(S.Carry)) return tStop::Loop; break;
      case 0xD0: if (Branch(S.ZeroOf != 0)) return tStop::Loop; break;
      case 0xF0: if (Branch(S.ZeroOf == 0)) return tStop::Loop; break;

      // Jumps, calls and returns: the bus hears of each first.
      case 0x4C: case 0x6C: {
        const std::uint16_t operand = CodeWord(at);
        const std::uint16_t to = op == 0x4C ? operand : LoadWordInPage(operand);
        const tTransferAction action = Transfer(tTransfer::Jump, to);
        if (action == tTransferAction::Stop) return tStop::Bus;
        if (action == tTransferAction::Return) {
          S.Carry = false;
          if (!ReturnFromCall()) return tStop::Bus;
          break;
        }
        S.Pc = to;
        if (LoopsForEver()) return tStop::Loop;
        break;
      }
      case 0x20: {
        const std::uint16_t to = CodeWord(at);
        const tTransferAction action = Transfer(tTransfer::Call, to);
        if (action == tTransferAction::Stop) return tStop::Bus;
        if (action == tTransferAction::Return) {
          S.Carry = false;
          S.Pc = Word(S.Pc + 3u);
          break;
        }
        const auto back = Word(S.Pc + 2u);
        Push(Lo(back >> 8));
        Push(Lo(back));
        S.Pc = to;
        break;
      }
      case 0x60:
        if (!ReturnFromCall()) return tStop::Bus;
        break;
      case 0x40: {
        const std::uint8_t sp = S.Sp;
        const std::uint8_t p = Pull();
        const std::uint8_t low = Pull();
        const auto to = static_cast<std::uint16_t>((Pull() << 8) | low);
        if (Transfer(tTransfer::ReturnFromInterrupt, to) == tTransferAction::Stop) {
          S.Sp = sp;
          return tStop::Bus;
        }
        SetP(S, p);
        S.Pc = to;
        break;
      }
      case 0x00: {
        const std::uint16_t to = LoadWord(0xFFFE);
        if (Transfer(tTransfer::Break, to) == tTransferAction::Stop) return tStop::Bus;
        const auto back = Word(S.Pc + 2u);
        Push(Lo(back >> 8));
        Push(Lo(back));
        Push(GetP(S) | flag::B);
        S.Interrupt = true;
        S.Pc = to;
        break;
      }

      // The stable undocumented opcodes.
      case 0xA7: S.A = S.X = LoadLow(Zp()); SetNZ(S, S.A); break;
      case 0xB7: S.A = S.X = LoadLow(Zpy()); SetNZ(S, S.A); break;
      case 0xAF: S.A = S.X = Load(Abs()); SetNZ(S, S.A); break;
      case 0xBF: S.A = S.X = Load(AbsY(true)); SetNZ(S, S.A); break;
      case 0xA3: S.A = S.X = Load(IndX()); SetNZ(S, S.A); break;
      case 0xB3: S.A = S.X = Load(IndY(true)); SetNZ(S, S.A); break;
      case 0x87: StoreLow(Zp(), S.A & S.X); break;
      case 0x97: StoreLow(Zpy(), S.A & S.X); break;
      case 0x8F: Store(Abs(), S.A & S.X); break;
      case 0x83: Store(IndX(), S.A & S.X); break;
      case 0x07: case 0x17: case 0x0F: case 0x1F: case 0x1B: case 0x03: case 0x13: {  // SLO
        S.A |= Rmw(op, Asl);
        SetNZ(S, S.A);
        break;
      }
      case 0x27: case 0x37: case 0x2F: case 0x3F: case 0x3B: case 0x23: case 0x33: {  // RLA
        S.A &= Rmw(op, Rol);
        SetNZ(S, S.A);
        break;
      }
      case 0x47: case 0x57: case 0x4F: case 0x5F: case 0x5B: case 0x43: case 0x53: {  // SRE
        S.A ^= Rmw(op, Lsr);
        SetNZ(S, S.A);
        break;
      }
      case 0x67: case 0x77: case 0x6F: case 0x7F: case 0x7B: case 0x63: case 0x73: {  // RRA
        Adc(S, Rmw(op, Ror));
        break;
      }
      case 0xC7: case 0xD7: case 0xCF: case 0xDF: case 0xDB: case 0xC3: case 0xD3: {  // DCP
        Compare(S, S.A, Rmw(op, Decrement));
        break;
      }
      case 0xE7: case 0xF7: case 0xEF: case 0xFF: case 0xFB: case 0xE3: case 0xF3: {  // ISC
        Sbc(S, Rmw(op, Increment));
        break;
      }
      case 0x0B: case 0x2B: S.A &= Imm(); SetNZ(S, S.A); S.Carry = (S.A & 0x80) != 0; break;  // ANC
      case 0x4B: S.A &= Imm(); S.A = Lsr(S, S.A); break;                                    // ALR
      case 0x6B: Arr(S, Imm()); break;
      case 0xCB: {  // SBX
        const unsigned t = static_cast<unsigned>(S.A & S.X) - Imm();
        S.Carry = t < 0x100;
        S.X = Lo(t);
        SetNZ(S, S.X);
        break;
      }
      case 0xBB: S.A = S.X = S.Sp = Load(AbsY(true)) & S.Sp; SetNZ(S, S.A); break;  // LAS

      // The unstable ones, as a C64 usually shows them.
      case 0x8B: S.A = (S.A | Magic) & S.X & Imm(); SetNZ(S, S.A); break;  // ANE
      case 0xAB: S.A = S.X = (S.A | Magic) & Imm(); SetNZ(S, S.A); break;  // LXA
      case 0x9F: { S.Pc = Word(S.Pc + 3u); StoreHigh(CodeWord(at), S.Y, S.A & S.X); break; }                // SHA abs,y
      case 0x93: { S.Pc = Word(S.Pc + 2u); StoreHigh(LowWord(Code(at)), S.Y, S.A & S.X); break; } // SHA (zp),y
      case 0x9E: { S.Pc = Word(S.Pc + 3u); StoreHigh(CodeWord(at), S.Y, S.X); break; }                    // SHX
      case 0x9C: { S.Pc = Word(S.Pc + 3u); StoreHigh(CodeWord(at), S.X, S.Y); break; }                    // SHY
      case 0x9B: { S.Pc = Word(S.Pc + 3u); S.Sp = S.A & S.X; StoreHigh(CodeWord(at), S.Y, S.Sp); break; }       // TAS

      // NOPs, with the operands they read.
      case 0xEA: case 0x1A: case 0x3A: case 0x5A: case 0x7A: case 0xDA: case 0xFA: S.Pc = at; break;
      case 0x80: case 0x82: case 0x89: case 0xC2: case 0xE2: S.Pc = Word(S.Pc + 2u); break;
      case 0x04: case 0x44: case 0x64: Zp(); break;
      case 0x14: case 0x34: case 0x54: case 0x74: case 0xD4: case 0xF4: Zpx(); break;
      case 0x0C: Load(Abs()); break;
      case 0x1C: case 0x3C: case 0x5C: case 0x7C: case 0xDC: case 0xFC: Load(AbsX(true)); break;

      // JAM: the CPU stops until reset; the PC stays on the opcode.
      default: Cycles -= CycleTable[op]; return tStop::Jam;
    }
    return std::nullopt;
  }
};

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
