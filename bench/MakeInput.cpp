// Writes a benchmark input to standard output, the same bytes for the same
// arguments on every machine (its own xorshift generator, seeded).
//   MakeInput random SIZE   uniformly random bytes
//   MakeInput dense SIZE    random bytes with a checked instruction every
//                           20 to 32 bytes (about 40,000 hits per MiB)
//   MakeInput program SIZE  a C64 program file: load address, then code-like
//                           bytes with a checked instruction now and then
//   MakeInput nearmiss SIZE random bytes with an instruction like real code's
//                           every 3 to 10 bytes: mostly KERNAL calls and
//                           stores that are in no table ($FFD2, $0286, ...),
//                           one in ten a checked one
//   MakeInput folder DIR COUNT
//                           COUNT program files of 1 to 40 KiB in DIR, a
//                           hundred to a subfolder (the folders must not exist),
//                           each starting as a compiled program starts
//                           (a BASIC SYS line, start-up code, a KERNAL call)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct tXorShift {
  std::uint64_t State;
  std::uint64_t Next() {
    State ^= State >> 12;
    State ^= State << 25;
    State ^= State >> 27;
    return State * 0x2545F4914F6CDD1DULL;
  }
};

// Instructions that the checker reports, in all three forms.
constexpr std::uint8_t Instructions[][3] = {
    {0x20, 0xB1, 0xFF}, {0x20, 0xD5, 0xFF}, {0x4C, 0x13, 0xEE}, {0x20, 0x9E, 0xF4}, {0x8D, 0x18, 0x03},
    {0x8E, 0x26, 0x03}, {0x8C, 0x5A, 0x02}, {0xEE, 0x20, 0x03}, {0x85, 0xBA, 0xA9}, {0x86, 0xB9, 0x60},
};

// Instructions of real code that pass a filter by opcode and high byte
// alone but are in no table.
constexpr std::uint8_t NearMisses[][3] = {
    {0x20, 0xD2, 0xFF}, {0x20, 0xE4, 0xFF}, {0x20, 0xCF, 0xFF}, {0x20, 0xCC, 0xFF}, {0x20, 0xC9, 0xFF},
    {0x20, 0xC6, 0xFF}, {0x20, 0xE1, 0xFF}, {0x4C, 0x81, 0xEA}, {0x20, 0x44, 0xE5}, {0x8D, 0x86, 0x02},
    {0x8D, 0x88, 0x02}, {0xEE, 0x20, 0x02}, {0x8E, 0x14, 0x03}, {0x8C, 0x15, 0x03}, {0xCE, 0x91, 0x02},
    {0x8D, 0x00, 0x02}, {0x20, 0xF0, 0xFF}, {0x4C, 0x31, 0xEA}, {0x8D, 0x77, 0x02}, {0x20, 0xDB, 0xFF},
};

// Fills block with a program of the given kind: random bytes and, for
// dense data and programs, checked instructions at random distances.
void Fill(tXorShift& random, std::vector<std::uint8_t>& block, std::size_t length, std::uint64_t written,
          std::uint64_t& nextHit, bool dense, bool program, bool nearMiss = false) {
  for (std::size_t i = 0; i < length; i += 8) {
    const std::uint64_t bits = random.Next();
    std::memcpy(block.data() + i, &bits, std::min<std::size_t>(8, length - i));
  }
  if (program && written == 0 && length >= 2) {
    block[0] = 0x01;  // load address $0801
    block[1] = 0x08;
  }
  if (dense || program || nearMiss) {
    while (nextHit + 3 <= written + length) {
      const bool miss = nearMiss && random.Next() % 10 != 0;
      const auto& instruction = miss ? NearMisses[random.Next() % std::size(NearMisses)]
                                     : Instructions[random.Next() % std::size(Instructions)];
      for (std::size_t k = 0; k < 3; ++k) block[nextHit - written + k] = instruction[k];
      nextHit += nearMiss ? 3 + random.Next() % 8 : dense ? 20 + random.Next() % 13 : 300 + random.Next() % 200;
    }
  }
}

// How the folder's programs start, as compiled programs do: a BASIC line
// SYSing into start-up code that clears the screen (about 5,000 cycles) and
// then calls the KERNAL. kavrocheck runs each up to that call.
constexpr std::uint8_t StartUp[] = {
    0x0B, 0x08, 0x0A, 0x00, 0x9E, '2', '0', '6', '1', 0x00, 0x00, 0x00,  // 10 SYS2061
    0xA2, 0x00,                                                          // LDX #0
    0xA9, 0x20,                                                          // LDA #' '
    0x9D, 0x00, 0x04, 0x9D, 0x00, 0x05, 0x9D, 0x00, 0x06, 0x9D, 0x00, 0x07,  // STA $0400,X ... $0700,X
    0xE8, 0xD0, 0xF1,                                                    // INX, BNE
    0x20, 0xD2, 0xFF,                                                    // JSR CHROUT
};

int MakeFolder(const char* folder, unsigned long count) {
  tXorShift random{0x666F6C646572ULL ^ count};
  std::vector<std::uint8_t> block(40 * 1024);
  for (unsigned long i = 0; i < count; ++i) {
    const std::filesystem::path sub = std::filesystem::path(folder) / ("d" + std::to_string(i / 100));
    std::filesystem::create_directories(sub);
    const std::size_t length = 1024 + random.Next() % (39 * 1024);
    std::uint64_t nextHit = 400;
    Fill(random, block, length, 0, nextHit, false, true);
    std::memcpy(block.data() + 2, StartUp, sizeof StartUp);
    const std::string name = (sub / ("p" + std::to_string(i) + ".prg")).string();
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr || std::fwrite(block.data(), 1, length, file) != length || std::fclose(file) != 0) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "folder") == 0) return MakeFolder(argv[2], std::strtoul(argv[3], nullptr, 10));
  if (argc != 3) {
    std::fprintf(stderr, "usage: MakeInput random|dense|nearmiss|program SIZE, or MakeInput folder DIR COUNT\n");
    return 2;
  }
  const char* kind = argv[1];
  const std::uint64_t size = std::strtoull(argv[2], nullptr, 10);
  const bool dense = std::strcmp(kind, "dense") == 0;
  const bool program = std::strcmp(kind, "program") == 0;
  const bool nearMiss = std::strcmp(kind, "nearmiss") == 0;
  if (!dense && !program && !nearMiss && std::strcmp(kind, "random") != 0) return 2;

  tXorShift random{0x6B61'7672'6F73'6361ULL ^ size};
  std::vector<std::uint8_t> block(1 << 20);
  std::uint64_t written = 0;
  std::uint64_t nextHit = dense ? 20 : nearMiss ? 3 : 400;
  while (written < size) {
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - written));
    Fill(random, block, length, written, nextHit, dense, program, nearMiss);
    if (std::fwrite(block.data(), 1, length, stdout) != length) return 1;
    written += length;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
