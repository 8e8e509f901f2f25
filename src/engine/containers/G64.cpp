#include "engine/containers/G64.h"

#include <array>
#include <optional>
#include <vector>

#include "engine/containers/Bytes.h"
#include "engine/containers/DiskImage.h"

namespace engine {

namespace {

// The header, as the G64 format lays it out.
constexpr std::string_view Signature = "GCR-1541";
constexpr std::size_t TrackSlotsAt = 9;   // half-track slots, usually 84
constexpr std::size_t OffsetsAt = 12;     // four bytes a slot, then as many speed entries
constexpr unsigned MostTracks = 42;

// GCR: each nibble is written as five bits; any other five bits are no
// nibble (0xFF here).
constexpr std::array<std::uint8_t, 32> NibbleOfCode = [] {
  std::array<std::uint8_t, 32> table{};
  table.fill(0xFF);
  constexpr std::uint8_t Codes[16] = {0x0A, 0x0B, 0x12, 0x13, 0x0E, 0x0F, 0x16, 0x17,
                                      0x09, 0x19, 0x1A, 0x1B, 0x0D, 0x1D, 0x1E, 0x15};
  for (std::uint8_t nibble = 0; nibble < 16; ++nibble) table[Codes[nibble]] = nibble;
  return table;
}();

constexpr unsigned SyncBits = 10;  // ones in a row that the drive takes for a sync
constexpr std::uint8_t HeaderMark = 0x08, DataMark = 0x07;
constexpr std::size_t HeaderBytes = 8;   // mark, checksum, sector, track, ID 2, ID 1, 0x0F, 0x0F
constexpr std::size_t DataBytes = 258;   // mark, 256 bytes, checksum
// Bounds for hostile tracks: at most this many data blocks are decoded on
// one track, whatever its syncs and headers.
constexpr unsigned MostDataBlocks = 64;

// The longest read from one place: a data block's GCR bits.
constexpr std::size_t LongestRead = (DataBytes + 2) * 10;

// A track's bits, read round and round as the disk turns: one byte a bit,
// and the track's start again after its end, so that a block across the
// end is read without a division for every bit.
class tTrackBits {
 public:
  explicit tTrackBits(std::span<const std::uint8_t> bytes) : Count(bytes.size() * 8), Bits(Count + LongestRead) {
    if (Count == 0) return;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      for (unsigned b = 0; b < 8; ++b) Bits[i * 8 + b] = static_cast<std::uint8_t>((unsigned{bytes[i]} >> (7 - b)) & 1u);
    }
    for (std::size_t i = Count; i < Bits.size(); ++i) Bits[i] = Bits[i - Count < Count ? i - Count : i % Count];
  }
  std::size_t Size() const { return Count; }
  // at: less than twice the track's bits.
  unsigned Bit(std::size_t at) const { return Bits[at < Count ? at : at - Count]; }
  // Decodes out.size() bytes of GCR starting at bit at, which is on the
  // track; false when a five-bit group is no GCR code.
  bool Decode(std::size_t at, std::span<std::uint8_t> out) const {
    const std::uint8_t* bit = Bits.data() + at;
    for (std::uint8_t& byte : out) {
      const unsigned high = NibbleOfCode[Code(bit)], low = NibbleOfCode[Code(bit + 5)];
      if ((high | low) == 0xFF) return false;
      byte = static_cast<std::uint8_t>((high << 4) | low);
      bit += 10;
    }
    return true;
  }

 private:
  static unsigned Code(const std::uint8_t* bit) {
    return (unsigned{bit[0]} << 4) | (unsigned{bit[1]} << 3) | (unsigned{bit[2]} << 2) | (unsigned{bit[3]} << 1) |
           unsigned{bit[4]};
  }
  std::size_t Count;
  std::vector<std::uint8_t> Bits;
};

std::uint8_t Xor(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (const std::uint8_t b : bytes) sum ^= b;
  return sum;
}

// Every block start on the track: the first bit after each run of at least
// SyncBits ones, in the order the disk turns, from the first sync after bit
// 0 once round. None for a track of no syncs, or of ones only.
std::vector<std::size_t> BlockStarts(const tTrackBits& bits) {
  std::vector<std::size_t> starts;
  const std::size_t count = bits.Size();
  if (count == 0) return starts;
  // Start counting after a zero bit, so that a sync across the track's end
  // is counted once, whole.
  std::size_t first = 0;
  while (first < count && bits.Bit(first) == 1) ++first;
  if (first == count) return starts;  // all ones: a killer track
  unsigned ones = 0;
  for (std::size_t i = first + 1; i <= first + count; ++i) {
    if (bits.Bit(i) == 1) {
      ++ones;
    } else {
      if (ones >= SyncBits) starts.push_back(i % count);
      ones = 0;
    }
  }
  return starts;
}

// Reads one track's sectors into the map. The sectors its headers name are
// those of the track it stands for.
void DecodeTrack(std::span<const std::uint8_t> data, unsigned track, tSectorMap& map) {
  const tTrackBits bits(data);
  const std::vector<std::size_t> starts = BlockStarts(bits);
  unsigned dataBlocks = 0;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    std::array<std::uint8_t, HeaderBytes> header{};
    if (!bits.Decode(starts[k], header) || header[0] != HeaderMark) continue;
    const unsigned sector = header[2];
    if (header[3] != track || !map.Exists(track, sector) || Xor(std::span(header).subspan(2, 4)) != header[1]) {
      continue;  // a header of another track, or damaged
    }
    // Its data block follows at the next sync, the track's first one for
    // its last header.
    if (starts.size() < 2) continue;
    const std::size_t next = starts[(k + 1) % starts.size()];
    if (++dataBlocks > MostDataBlocks) return;
    std::array<std::uint8_t, DataBytes> block{};
    if (!bits.Decode(next, block) || block[0] != DataMark) continue;
    tSectorState& state = map.State(track, sector);
    if (state == tSectorState::Read) continue;  // a good copy was found already
    if (Xor(std::span(block).subspan(1, 256)) != block[257]) {
      state = tSectorState::BadChecksum;
      continue;
    }
    std::copy(block.begin() + 1, block.begin() + 257, map.Sector(track, sector).begin());
    state = tSectorState::Read;
  }
}

}  // namespace

std::string ReadG64(std::span<const std::uint8_t> image, const tEachProgram& each) {
  if (!bytes::StartsWith(image, Signature) || image.size() < OffsetsAt) return "no G64 signature (GCR-1541)";
  const unsigned slots = image[TrackSlotsAt];
  const std::size_t tablesEnd = OffsetsAt + std::size_t{slots} * 8;
  if (image.size() < tablesEnd) return "G64 track tables cut short";
  const auto offsetOf = [&](unsigned slot) { return bytes::Long(image, OffsetsAt + std::size_t{slot} * 4); };
  const auto speedOf = [&](unsigned slot) { return bytes::Long(image, OffsetsAt + (std::size_t{slots} + slot) * 4); };

  // A track's bytes, when its slot holds some within the file; a problem
  // with the file otherwise.
  std::string problems;
  const auto note = [&](const std::string& problem) {
    if (!problems.empty()) problems += "; ";
    problems += problem;
  };
  const auto trackData = [&](unsigned slot) -> std::optional<std::span<const std::uint8_t>> {
    const std::uint64_t offset = offsetOf(slot);
    if (offset == 0) return std::nullopt;
    const std::string name = "track " + std::to_string(slot / 2 + 1) + (slot % 2 != 0 ? ".5" : "");
    if (offset < tablesEnd || offset + 2 > image.size()) {
      note(name + " lies outside the file");
      return std::nullopt;
    }
    const std::size_t length = bytes::Word(image, static_cast<std::size_t>(offset));
    if (image.size() - offset - 2 < length) {
      note(name + " is cut short by the end of the file");
      return std::nullopt;
    }
    // A speed entry is a zone (0-3) or the offset of a zone per byte; only
    // its being inside the file matters to reading the bits.
    if (const std::uint64_t speed = speedOf(slot); speed > 3 && speed >= image.size()) {
      note(name + "'s speed zones lie outside the file");
    }
    return image.subspan(static_cast<std::size_t>(offset) + 2, length);
  };

  unsigned highest = 0;
  std::array<std::optional<std::span<const std::uint8_t>>, MostTracks + 1> tracks{};
  for (unsigned track = 1; track <= MostTracks; ++track) {
    const unsigned slot = (track - 1) * 2;
    if (slot < slots) tracks[track] = trackData(slot);
    if (!tracks[track] && slot + 1 < slots) tracks[track] = trackData(slot + 1);  // kept as the half-track
    if (tracks[track]) highest = track;
  }
  tSectorMap map(highest > 40 ? 42 : highest > 35 ? 40 : 35);
  for (unsigned track = 1; track <= map.Tracks(); ++track) {
    if (tracks[track]) DecodeTrack(*tracks[track], track, map);
  }
  std::string directory = ReadSectorMap(map, each);
  if (!directory.empty()) note(directory);
  return problems;
}

}  // namespace engine
