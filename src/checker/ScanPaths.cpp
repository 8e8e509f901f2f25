#include "checker/ScanPaths.h"

#include <atomic>
#include <bit>

#include "checker/Prefilter.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KAVROSCAN_X86_64 1
#include <immintrin.h>
#endif

namespace checker {

namespace {

void ScanPlain(const std::uint8_t* p, std::size_t count, std::uint64_t offset, tHitReporter& reporter) {
  for (std::size_t i = 0; i < count; ++i) {
    const int hit = FindHit(p + i);
    if (hit >= 0) reporter.Report(hit, offset + i);
  }
}

#if KAVROSCAN_X86_64

// The exact lookup for each position whose bit is set in candidates, in
// position order; bit j stands for p[j].
inline void LookUpCandidates(std::uint64_t candidates, const std::uint8_t* p, std::uint64_t offset,
                             tHitReporter& reporter) {
  while (candidates != 0) {
    const auto j = static_cast<std::size_t>(std::countr_zero(candidates));
    candidates &= candidates - 1;
    const int hit = FindHit(p + j);
    if (hit >= 0) reporter.Report(hit, offset + j);
  }
}

using prefilter::IndexOf;
using prefilter::Lookups;
using prefilter::OpcodeClasses;
using prefilter::OperandRanges;
using prefilter::tByteRange;

char AsChar(unsigned value) { return static_cast<char>(static_cast<std::uint8_t>(value)); }

// For a range test by one signed compare: value v is in the range when
// (int8)(v + Bias) < Limit.
struct tSignedRange {
  char Bias, Limit;
};
constexpr tSignedRange SignedFormOf(tByteRange range) {
  static_assert(sizeof(char) == 1);
  return {static_cast<char>(static_cast<std::uint8_t>(0x80 - range.First)),
          static_cast<char>(static_cast<int>(range.Extent) - 127)};
}

// SSE2, which every x86-64 processor has. It has no byte shuffle, so the
// opcode test is one compare per checked opcode.
__m128i InRangeSse2(__m128i value, tByteRange range) {
  const tSignedRange form = SignedFormOf(range);
  return _mm_cmpgt_epi8(_mm_set1_epi8(form.Limit), _mm_add_epi8(value, _mm_set1_epi8(form.Bias)));
}

unsigned CandidatesSse2(const std::uint8_t* p) {
  const __m128i opcode = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
  __m128i candidates = _mm_setzero_si128();
  for (tLookup lookup : Lookups) {
    __m128i opcodes = _mm_setzero_si128();
    for (const tOpcode& row : DecodeTable) {
      if (row.Lookup == lookup) opcodes = _mm_or_si128(opcodes, _mm_cmpeq_epi8(opcode, _mm_set1_epi8(AsChar(row.Opcode))));
    }
    const __m128i operand = InRangeSse2(prefilter::DecidedByLowByte(lookup) ? low : high, OperandRanges[IndexOf(lookup)]);
    candidates = _mm_or_si128(candidates, _mm_and_si128(opcodes, operand));
  }
  return static_cast<unsigned>(_mm_movemask_epi8(candidates));
}

void ScanSse2(const std::uint8_t* p, std::size_t count, std::uint64_t offset, tHitReporter& reporter) {
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const std::uint64_t candidates = CandidatesSse2(p + i) | (std::uint64_t{CandidatesSse2(p + i + 16)} << 16);
    if (candidates != 0) LookUpCandidates(candidates, p + i, offset + i, reporter);
  }
  ScanPlain(p + i, count - i, offset + i, reporter);
}

// AVX2: 32 positions a vector, and the opcode classes from two nibble
// lookups (vpshufb works per 128-bit lane, so each lane holds the table).
//
// An operand range costs two operations: a saturating subtraction leaves a
// small positive byte (1 to 127) inside the range and 0 outside, and
// vpsignb turns that straight into the kind's class bits or 0. A range that
// reaches $FF is "value - (First - 1)"; one that starts at $00 is
// "(Extent + 1) - value"; any other first subtracts First.
#define KAVROSCAN_AVX2 __attribute__((target("avx2")))
// The filter's steps are small and run for every 32 positions: a call
// between them would cost more than they do.
#define KAVROSCAN_AVX2_STEP __attribute__((target("avx2"), always_inline)) inline

enum class tRangeForm { ReachesTop, StartsAtZero, Inside };

constexpr tRangeForm FormOf(tByteRange range) {
  if (range.First + range.Extent == 255 && range.First > 0x80) return tRangeForm::ReachesTop;
  return range.First == 0 ? tRangeForm::StartsAtZero : tRangeForm::Inside;
}

struct tAvx2Range {
  __m256i Subtrahend;  // ReachesTop: First - 1; otherwise Extent + 1
  __m256i First;       // Inside only
  __m256i Bits;        // the kind's opcode class bits
};

KAVROSCAN_AVX2 tAvx2Range MakeAvx2Range(tByteRange range, std::uint8_t bits) {
  static_assert(sizeof(char) == 1);
  const unsigned subtrahend = FormOf(range) == tRangeForm::ReachesTop ? range.First - 1u : range.Extent + 1u;
  return {_mm256_set1_epi8(AsChar(subtrahend)), _mm256_set1_epi8(AsChar(range.First)),
          _mm256_set1_epi8(AsChar(bits))};
}

// The kind's class bits in each byte of value that lies in its range, else 0.
template <std::size_t K>
KAVROSCAN_AVX2_STEP __m256i PassingBits(__m256i value, const tAvx2Range& r) {
  constexpr tByteRange range = OperandRanges[K];
  static_assert(range.Extent < 127, "the distance must stay positive as a signed byte");
  __m256i distance;
  if constexpr (FormOf(range) == tRangeForm::ReachesTop) {
    distance = _mm256_subs_epu8(value, r.Subtrahend);
  } else if constexpr (FormOf(range) == tRangeForm::StartsAtZero) {
    distance = _mm256_subs_epu8(r.Subtrahend, value);
  } else {
    distance = _mm256_subs_epu8(r.Subtrahend, _mm256_sub_epi8(value, r.First));
  }
  return _mm256_sign_epi8(r.Bits, distance);
}

struct tAvx2Pairs {
  __m256i ByLowNibble, ByHighNibble;
};

struct tAvx2Constants {
  __m256i ByLowNibble, ByHighNibble, Nibble;
  tAvx2Range Range[3];  // per lookup kind
  __m256i BucketOf;     // the same for calls and addresses
  tAvx2Pairs Call, Address;
};

KAVROSCAN_AVX2 __m256i Broadcast16(const std::array<std::uint8_t, 16>& table) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data())));
}

// Hides a constant's value from the optimiser, which would otherwise
// rebuild it inside the loop with a broadcast (a shuffle, competing with the
// nibble lookups) instead of keeping it in a register or memory.
KAVROSCAN_AVX2_STEP void Opaque(__m256i& value) { asm("" : "+x"(value)); }

KAVROSCAN_AVX2 tAvx2Constants MakeAvx2Constants() {
  tAvx2Constants c{Broadcast16(OpcodeClasses.ByLowNibble), Broadcast16(OpcodeClasses.ByHighNibble),
                   _mm256_set1_epi8(0x0F), {}, {}, {}, {}};
  for (tLookup lookup : Lookups) {
    const std::size_t k = IndexOf(lookup);
    c.Range[k] = MakeAvx2Range(OperandRanges[k], OpcodeClasses.BitsOf[k]);
  }
  c.BucketOf = Broadcast16(prefilter::CallPairs.BucketOf);
  c.Call = {Broadcast16(prefilter::CallPairs.ByLowNibble), Broadcast16(prefilter::CallPairs.ByHighNibble)};
  c.Address = {Broadcast16(prefilter::AddressPairs.ByLowNibble), Broadcast16(prefilter::AddressPairs.ByHighNibble)};
  for (__m256i* value : {&c.ByLowNibble, &c.ByHighNibble, &c.Nibble, &c.BucketOf, &c.Call.ByLowNibble,
                         &c.Call.ByHighNibble, &c.Address.ByLowNibble, &c.Address.ByHighNibble}) {
    Opaque(*value);
  }
  for (tAvx2Range& range : c.Range) {
    Opaque(range.Subtrahend);
    Opaque(range.First);
    Opaque(range.Bits);
  }
  return c;
}

// The buckets that both the low byte's nibbles and the high byte allow.
KAVROSCAN_AVX2_STEP __m256i PairBits(const tAvx2Pairs& table, __m256i lowLow, __m256i lowHigh, __m256i bucket) {
  return _mm256_and_si256(
      _mm256_and_si256(_mm256_shuffle_epi8(table.ByLowNibble, lowLow), _mm256_shuffle_epi8(table.ByHighNibble, lowHigh)),
      bucket);
}

// Nonzero in each byte whose position may be a hit: by opcode and deciding
// operand byte alone, or, with Pairs, by the pair test too.
template <bool Pairs>
KAVROSCAN_AVX2_STEP __m256i SurvivorsAvx2(const std::uint8_t* p, const tAvx2Constants& c) {
  constexpr std::size_t call = IndexOf(tLookup::Call), address = IndexOf(tLookup::Address),
                        zeroPage = IndexOf(tLookup::ZeroPage);
  const __m256i opcode = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2));
  const __m256i opcodeClass =
      _mm256_and_si256(_mm256_shuffle_epi8(c.ByLowNibble, _mm256_and_si256(opcode, c.Nibble)),
                       _mm256_shuffle_epi8(c.ByHighNibble, _mm256_and_si256(_mm256_srli_epi16(opcode, 4), c.Nibble)));
  if constexpr (!Pairs) {
    const __m256i passing = _mm256_or_si256(
        _mm256_or_si256(PassingBits<call>(high, c.Range[call]), PassingBits<address>(high, c.Range[address])),
        PassingBits<zeroPage>(low, c.Range[zeroPage]));
    return _mm256_and_si256(opcodeClass, passing);
  }
  // The pair test: the low byte's buckets, by its nibbles, against the
  // high byte's; zero where no entry of the kind has such an operand.
  const __m256i lowLow = _mm256_and_si256(low, c.Nibble);
  const __m256i lowHigh = _mm256_and_si256(_mm256_srli_epi16(low, 4), c.Nibble);
  const __m256i bucket = _mm256_shuffle_epi8(c.BucketOf, _mm256_and_si256(high, c.Nibble));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i callFails = _mm256_cmpeq_epi8(PairBits(c.Call, lowLow, lowHigh, bucket), zero);
  const __m256i addressFails = _mm256_cmpeq_epi8(PairBits(c.Address, lowLow, lowHigh, bucket), zero);
  // The class bits of the kinds whose operand is in range and passes.
  const __m256i passing = _mm256_or_si256(
      _mm256_or_si256(_mm256_andnot_si256(callFails, PassingBits<call>(high, c.Range[call])),
                      _mm256_andnot_si256(addressFails, PassingBits<address>(high, c.Range[address]))),
      PassingBits<zeroPage>(low, c.Range[zeroPage]));
  return _mm256_and_si256(opcodeClass, passing);
}

// Bit j set for each nonzero byte j.
KAVROSCAN_AVX2_STEP std::uint32_t NonzeroBytes(__m256i survivors) {
  return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(survivors, _mm256_setzero_si256())));
}

KAVROSCAN_AVX2 void ScanAvx2(const std::uint8_t* p, std::size_t count, std::uint64_t offset, tHitReporter& reporter) {
  const tAvx2Constants constants = MakeAvx2Constants();
  std::size_t i = 0;
  for (; i + 64 <= count; i += 64) {
    // Almost every run of 64 positions of random bytes has no candidate:
    // one test rejects it whole. Code has some in most runs; those pass the
    // pair test too, which rejects its many near misses in vector code.
    const __m256i coarse = _mm256_or_si256(SurvivorsAvx2<false>(p + i, constants), SurvivorsAvx2<false>(p + i + 32, constants));
    if (_mm256_testz_si256(coarse, coarse)) continue;
    const __m256i first = SurvivorsAvx2<true>(p + i, constants);
    const __m256i second = SurvivorsAvx2<true>(p + i + 32, constants);
    const __m256i either = _mm256_or_si256(first, second);
    if (_mm256_testz_si256(either, either)) continue;
    const std::uint64_t candidates = NonzeroBytes(first) | (std::uint64_t{NonzeroBytes(second)} << 32);
    LookUpCandidates(candidates, p + i, offset + i, reporter);
  }
  ScanPlain(p + i, count - i, offset + i, reporter);
}

#endif  // KAVROSCAN_X86_64

// Chosen on first use, not in a static initializer, whose order is not
// fixed. kavrocheck's threads may ask for the first time at once: each may
// work out the best path for itself, and all of them find the same one.
constexpr std::uint8_t NoPathChosen = 0xFF;
std::atomic<std::uint8_t> ChosenPath{NoPathChosen};

}  // namespace

std::string_view ScanPathName(tScanPath path) {
  switch (path) {
    case tScanPath::Plain: return "plain";
    case tScanPath::Sse2: return "sse2";
    case tScanPath::Avx2: return "avx2";
  }
  return "?";
}

bool ScanPathAvailable(tScanPath path) {
  switch (path) {
#if KAVROSCAN_X86_64
    case tScanPath::Plain:
    case tScanPath::Sse2: return true;
    case tScanPath::Avx2:
      // Also when called before the runtime's own start-up code has run.
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") != 0;
#else
    case tScanPath::Plain: return true;
    default: return false;
#endif
  }
  return false;
}

tScanPath BestScanPath() {
  for (tScanPath path : {tScanPath::Avx2, tScanPath::Sse2}) {
    if (ScanPathAvailable(path)) return path;
  }
  return tScanPath::Plain;
}

tScanPositions ScanPositionsFor(tScanPath path) {
  switch (path) {
    case tScanPath::Plain: return ScanPlain;
#if KAVROSCAN_X86_64
    case tScanPath::Sse2: return ScanSse2;
    case tScanPath::Avx2: return ScanAvx2;
#else
    default: break;
#endif
  }
  return ScanPlain;
}

tScanPath ActiveScanPath() {
  std::uint8_t chosen = ChosenPath.load(std::memory_order_relaxed);
  if (chosen == NoPathChosen) {
    const auto best = static_cast<std::uint8_t>(BestScanPath());
    // A path a test chose meanwhile stays chosen.
    ChosenPath.compare_exchange_strong(chosen, best, std::memory_order_relaxed);
    if (chosen == NoPathChosen) chosen = best;
  }
  return static_cast<tScanPath>(chosen);
}

void UseScanPath(tScanPath path) { ChosenPath.store(static_cast<std::uint8_t>(path), std::memory_order_relaxed); }

}  // namespace checker
