// Every container reader of the kind table, one at a time: the
// environment's KAVRO_FUZZ_KIND names the kind as the table does ("d64");
// KAVRO_FUZZ_KIND=list prints the names of every container kind.
// Arbitrary bytes in, programs or errors out; no crash, no hang, no program
// larger than its container can hold.
//
// Disk images have fixed sizes, which arbitrary inputs almost never have:
// for them byte 0 picks the image size, and the rest fills the directory
// track's sectors first, then the others, so that the fuzzer reaches
// directories and sector chains.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "engine/containers/Containers.h"
#include "engine/containers/DiskImage.h"
#include "engine/containers/Kind.h"

using namespace engine;

namespace {

tKind Kind = tKind::D64;

struct tLayout {
  unsigned Tracks;
  bool ErrorBytes;
};

unsigned SectorsOn(unsigned tracks, unsigned track) {
  return SectorsOnTrack(tracks == 80 ? tKind::D81 : tracks == 70 ? tKind::D71 : tKind::D64, track);
}

// The sector order of each layout, worked out once: the fuzzer runs this
// millions of times.
struct tDiskPlan {
  std::size_t Size = 0;
  std::vector<std::size_t> Order;  // sector numbers in the order the input fills them
};

const tDiskPlan& PlanFor(tLayout layout) {
  static tDiskPlan plans[2][81];
  tDiskPlan& plan = plans[layout.ErrorBytes ? 1 : 0][layout.Tracks];
  if (plan.Size != 0) return plan;
  std::vector<std::size_t> firstOf(layout.Tracks + 2);
  std::size_t sectors = 0;
  for (unsigned t = 1; t <= layout.Tracks; ++t) firstOf[t] = sectors, sectors += SectorsOn(layout.Tracks, t);
  plan.Size = sectors * 256 + (layout.ErrorBytes ? sectors : 0);
  const unsigned directory = layout.Tracks == 80 ? 40 : 18;
  const std::size_t first = firstOf[directory], last = first + SectorsOn(layout.Tracks, directory);
  for (std::size_t s = first; s < last; ++s) plan.Order.push_back(s);
  for (std::size_t s = 0; s < sectors; ++s) {
    if (s < first || s >= last) plan.Order.push_back(s);
  }
  return plan;
}

std::span<const std::uint8_t> DiskFrom(const std::uint8_t* data, std::size_t size) {
  static constexpr tLayout D64[] = {{35, false}, {35, true}, {40, false}, {40, true}, {42, false}, {42, true}};
  tLayout layout = Kind == tKind::D71 ? tLayout{70, false} : Kind == tKind::D81 ? tLayout{80, false} : D64[0];
  if (size > 0) {
    if (Kind == tKind::D64) layout = D64[data[0] % 6];
    else layout.ErrorBytes = (data[0] & 1) != 0;
    ++data, --size;
  }
  const tDiskPlan& plan = PlanFor(layout);
  static std::vector<std::uint8_t> image;
  image.assign(plan.Size, 0);
  for (std::size_t i = 0; i < plan.Order.size() && i * 256 < size; ++i) {
    const std::size_t take = std::min<std::size_t>(256, size - i * 256);
    std::copy_n(data + i * 256, take, image.begin() + static_cast<std::ptrdiff_t>(plan.Order[i] * 256));
  }
  return image;
}

// An X64: its header from the first 64 bytes, then a disk as above.
std::span<const std::uint8_t> X64From(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint8_t> image;
  const std::size_t header = std::min<std::size_t>(size, 64);
  const std::span<const std::uint8_t> disk = DiskFrom(data + header, size - header);
  image.assign(data, data + header);
  image.insert(image.end(), disk.begin(), disk.end());
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* const wanted = std::getenv("KAVRO_FUZZ_KIND");
  const std::string_view name = wanted != nullptr ? wanted : "";
  for (const tKindInfo& kind : AllKinds()) {
    if (kind.Class != tKindClass::Container) continue;
    if (name == "list") std::printf("%.*s\n", static_cast<int>(kind.Name.size()), kind.Name.data());
    if (name == kind.Name) {
      Kind = kind.Kind;
      return 0;
    }
  }
  if (name != "list") std::fprintf(stderr, "KAVRO_FUZZ_KIND: a container kind of the kind table, or list\n");
  std::exit(name == "list" ? 0 : 2);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool disk = Kind == tKind::D64 || Kind == tKind::D71 || Kind == tKind::D81;
  const std::span<const std::uint8_t> bytes = disk                 ? DiskFrom(data, size)
                                              : Kind == tKind::X64 ? X64From(data, size)
                                                                   : std::span<const std::uint8_t>(data, size);
  // Zip-Code records unpack: a file holds at most a whole disk, whatever
  // the set's size.
  const std::size_t largest = Kind == tKind::ZipCode ? std::size_t{802} * 256 : bytes.size() + 2;
  std::size_t programs = 0;
  ReadContainer(Kind, bytes, "fuzz.p00", [&](tFoundProgram&& program) {
    ++programs;
    // A program is at most its container's bytes, with a load address added.
    if (program.Bytes.size() > largest) std::abort();
    if (program.Error.empty() == false && program.Error.size() > 300) std::abort();
  });
  // Every directory entry names at most one program.
  if ((disk || Kind == tKind::X64) && programs > bytes.size() / 32) std::abort();
  return 0;
}
