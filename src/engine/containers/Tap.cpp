#include "engine/containers/Tap.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "engine/containers/Bytes.h"
#include "engine/containers/TapeHeader.h"

namespace engine {

namespace {

constexpr std::string_view Signature = "C64-TAPE-RAW";
constexpr std::size_t VersionAt = 12, SizeAt = 16, PulsesAt = 20;
constexpr double CyclesPerSecond = 985248.0;  // a PAL C64, which most TAP files come from

// The ROM loader's pulses, against the short one measured on a leader:
// medium about 1.43 and long about 1.91 times as long.
constexpr double ShortFrom = 0.6, MediumFrom = 1.2, LongFrom = 1.67, LongTo = 2.4;
constexpr unsigned ShortestLeader = 40;                  // pulses
constexpr std::uint32_t LeaderFrom = 220, LeaderTo = 620;  // cycles a short pulse may have
constexpr std::uint32_t PauseFrom = 20000;              // cycles: silence, not data
constexpr std::size_t LongestBlock = 65536 + 1;          // bytes: a whole memory, and its checksum

enum class tPulse : std::uint8_t { Short, Medium, Long, Other };

// The pulses of the file, read forward from any place.
class tPulses {
 public:
  tPulses(std::span<const std::uint8_t> data, unsigned version) : Data(data), Version(version) {}
  std::size_t End() const { return Data.size(); }
  // The pulse at at, in cycles, and where the next one starts; none at the end.
  std::optional<std::uint32_t> At(std::size_t& at) const {
    if (at >= Data.size()) return std::nullopt;
    const std::uint8_t value = Data[at++];
    if (value != 0) return std::uint32_t{value} * 8;
    if (Version == 0) return std::uint32_t{256} * 8;  // at least this long: an overflow
    if (Data.size() - at < 3) {
      at = Data.size();
      return std::nullopt;
    }
    const std::uint32_t cycles = Data[at] | (std::uint32_t{Data[at + 1]} << 8) | (std::uint32_t{Data[at + 2]} << 16);
    at += 3;
    return cycles;
  }

 private:
  std::span<const std::uint8_t> Data;
  unsigned Version;
};

struct tLeader {
  std::size_t Start, End;  // pulses [Start, End)
  double Short;            // cycles of its average pulse
};

// The next leader from at: a run of at least ShortestLeader pulses of about
// the same length, each one a short pulse could be.
std::optional<tLeader> FindLeader(const tPulses& pulses, std::size_t at) {
  std::size_t start = at;
  double sum = 0;
  unsigned count = 0;
  for (std::size_t here = at;;) {
    const std::size_t before = here;
    const std::optional<std::uint32_t> pulse = pulses.At(here);
    const bool fits = pulse && *pulse >= LeaderFrom && *pulse <= LeaderTo &&
                      (count == 0 || (*pulse > 0.8 * sum / count && *pulse < 1.2 * sum / count));
    if (fits) {
      if (count == 0) start = before;
      sum += *pulse;
      ++count;
      continue;
    }
    if (count >= ShortestLeader) return tLeader{start, before, sum / count};
    if (!pulse) return std::nullopt;
    // Not a leader: start again from this pulse, if it could begin one.
    count = 0;
    sum = 0;
    if (*pulse >= LeaderFrom && *pulse <= LeaderTo) {
      start = before;
      sum = *pulse;
      count = 1;
    }
  }
}

tPulse Classify(std::uint32_t cycles, double shortPulse) {
  const double ratio = cycles / shortPulse;
  if (ratio < ShortFrom || ratio >= LongTo) return tPulse::Other;
  if (ratio < MediumFrom) return tPulse::Short;
  if (ratio < LongFrom) return tPulse::Medium;
  return tPulse::Long;
}

struct tBlock {
  std::vector<std::uint8_t> Bytes;  // the countdown, the data and the checksum
  bool Damaged = false;             // a parity error, or it ended before its end mark
  std::size_t End = 0;              // where its last pulse ends
};

// The bytes after a leader, up to the end-of-data mark (long, short) or the
// first pulse that is none of the ROM loader's.
tBlock ReadBlock(const tPulses& pulses, const tLeader& leader) {
  tBlock block;
  std::size_t at = leader.End;
  const auto next = [&]() {
    const std::optional<std::uint32_t> pulse = pulses.At(at);
    return pulse ? Classify(*pulse, leader.Short) : tPulse::Other;
  };
  for (;;) {
    const std::size_t markAt = at;
    const tPulse first = next(), second = next();
    if (first == tPulse::Long && second == tPulse::Short) {  // end of data
      block.End = at;
      return block;
    }
    if (first != tPulse::Long || second != tPulse::Medium || block.Bytes.size() > LongestBlock) {
      block.End = markAt;
      block.Damaged = true;
      return block;
    }
    unsigned byte = 0, ones = 0;
    bool readable = true;
    for (unsigned bit = 0; bit < 9; ++bit) {
      const tPulse a = next(), b = next();
      unsigned value = 0;
      if (a == tPulse::Short && b == tPulse::Medium) {
        value = 0;
      } else if (a == tPulse::Medium && b == tPulse::Short) {
        value = 1;
      } else {
        readable = false;
        break;
      }
      if (bit < 8) byte |= value << bit;
      ones += value;
    }
    if (!readable) {
      block.End = at;
      block.Damaged = true;
      return block;
    }
    if (ones % 2 == 0) block.Damaged = true;  // the check bit makes the ones odd
    block.Bytes.push_back(static_cast<std::uint8_t>(byte));
  }
}

// A block's countdown: $89 .. $81 before the first copy, $09 .. $01 before
// the second.
enum class tCopy : std::uint8_t { First, Second, Neither };
tCopy CopyOf(const tBlock& block) {
  if (block.Bytes.size() < 10) return tCopy::Neither;
  const std::uint8_t top = block.Bytes[0] & 0x80;
  for (unsigned i = 0; i < 9; ++i) {
    if (block.Bytes[i] != (top | (9 - i))) return tCopy::Neither;
  }
  return top != 0 ? tCopy::First : tCopy::Second;
}

// The data of a block whose checksum is right, else none.
std::optional<std::span<const std::uint8_t>> GoodData(const tBlock& block) {
  if (block.Damaged || CopyOf(block) == tCopy::Neither) return std::nullopt;
  const std::span<const std::uint8_t> data = std::span(block.Bytes).subspan(9, block.Bytes.size() - 10);
  std::uint8_t sum = 0;
  for (const std::uint8_t b : data) sum ^= b;
  if (sum != block.Bytes.back()) return std::nullopt;
  return data;
}

struct tFoundBlock {
  tBlock Block;
  std::size_t Start;  // its leader's first pulse
};

// Where the block at i ends: after its second copy, when that follows.
std::size_t AfterCopies(const std::vector<tFoundBlock>& blocks, std::size_t i) {
  const bool second = CopyOf(blocks[i].Block) == tCopy::First && i + 1 < blocks.size() &&
                      CopyOf(blocks[i + 1].Block) == tCopy::Second;
  return i + (second ? 2 : 1);
}

// The data of the block at i, of size bytes, from its first copy when that
// is right, else from its second.
std::optional<std::span<const std::uint8_t>> RightCopy(const std::vector<tFoundBlock>& blocks, std::size_t i,
                                                       std::size_t size) {
  for (std::size_t k = i; k < AfterCopies(blocks, i); ++k) {
    if (const auto data = GoodData(blocks[k].Block); data && data->size() == size) return data;
  }
  return std::nullopt;
}

std::string Seconds(double cycles) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", cycles / CyclesPerSecond);
  return text;
}

}  // namespace

std::string ReadTap(std::span<const std::uint8_t> tape, const tEachProgram& each) {
  if (!bytes::StartsWith(tape, Signature) || tape.size() < PulsesAt) return "no TAP signature (C64-TAPE-RAW)";
  const unsigned version = tape[VersionAt];
  if (version > 1) return "TAP version " + std::to_string(version) + " (half-waves) is not read";
  const std::uint64_t declared = bytes::Long(tape, SizeAt);
  const std::span<const std::uint8_t> data =
      tape.subspan(PulsesAt, static_cast<std::size_t>(std::min<std::uint64_t>(declared, tape.size() - PulsesAt)));
  const tPulses pulses(data, version);

  // Every block of the ROM loader's format, and the cycles of the pulses
  // between them that were not silence.
  std::vector<tFoundBlock> blocks;
  double otherCycles = 0;
  const auto countOther = [&](std::size_t from, std::size_t to) {
    for (std::size_t at = from; at < to;) {
      const std::optional<std::uint32_t> pulse = pulses.At(at);
      if (!pulse) break;
      if (*pulse < PauseFrom) otherCycles += *pulse;
    }
  };
  std::size_t at = 0;
  while (const std::optional<tLeader> leader = FindLeader(pulses, at)) {
    tBlock block = ReadBlock(pulses, *leader);
    if (CopyOf(block) == tCopy::Neither) {
      // A leader without the ROM loader's block: another format's.
      countOther(at, block.End);
      at = std::max(block.End, leader->End);
      continue;
    }
    countOther(at, leader->Start);
    at = block.End;
    blocks.push_back({std::move(block), leader->Start});
  }
  countOther(at, pulses.End());

  // Headers and their data, each from whichever copy is right.
  std::optional<tFoundProgram> last;  // held back for the note
  std::size_t unreadable = 0;
  std::size_t firstUnreadable = 0;  // its leader's first pulse
  const auto give = [&](tFoundProgram&& program) {
    if (last) each(std::move(*last));
    last = std::move(program);
  };
  for (std::size_t i = 0; i < blocks.size();) {
    const std::optional<std::span<const std::uint8_t>> header = RightCopy(blocks, i, TapeBlockSize);
    if (!header) {
      // A header whose copies are both damaged, or data with no header
      // before it: nothing tells what program it was.
      if (unreadable++ == 0) firstUnreadable = blocks[i].Start;
      i = AfterCopies(blocks, i);
      continue;
    }
    i = AfterCopies(blocks, i);
    const tTapeHeader info = TapeHeaderOf(*header);
    if (info.Type == TapeEnd) break;
    if (info.Type != TapeProgram && info.Type != TapeFixedProgram) continue;  // data files, and their blocks
    tFoundProgram program{info.Name, "PRG", {}, {}};
    program.Bytes = {static_cast<std::uint8_t>(info.Start), static_cast<std::uint8_t>(info.Start >> 8)};
    const std::size_t length = info.End > info.Start ? info.End - info.Start : 0;
    // Its data: the next block and its second copy.
    std::optional<std::span<const std::uint8_t>> body;
    if (i < blocks.size()) {
      body = RightCopy(blocks, i, length);
      i = AfterCopies(blocks, i);
    }
    if (body) {
      program.Bytes.insert(program.Bytes.end(), body->begin(), body->end());
    } else {
      program.Error = "both copies of its data are damaged";
    }
    give(std::move(program));
  }
  std::string problems;
  if (unreadable > 0) {
    double cycles = 0;
    for (std::size_t p = 0; p < firstUnreadable;) cycles += pulses.At(p).value_or(0);
    problems = std::to_string(unreadable) + (unreadable == 1 ? " tape block" : " tape blocks") +
               " with no readable header, the first at " + Seconds(cycles) + " s";
  }
  const bool partial = otherCycles >= CyclesPerSecond;
  const std::string other = Seconds(otherCycles) + " s of tape not in the standard format: a turbo loader?";
  if (last) {
    if (partial) last->Note = other;
    each(std::move(*last));
  } else if (problems.empty()) {
    return partial ? "no program in the standard format; " + other : "no program in the standard format";
  }
  return problems;
}

}  // namespace engine
