// One archive entry's data as a file, within the limits that keep a
// damaged or hostile archive from costing the memory or the minutes: the
// entry's size, and the bytes the outer file unpacks to at every depth.
#pragma once

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/archives/Archive.h"
#include "engine/archives/Inflation.h"
#include "os/Input.h"

namespace engine {

using os::tInputFile;

inline constexpr std::uint64_t LargestEntry = std::uint64_t{256} << 20;
inline constexpr int LimitReached = EFBIG;

// One entry's data as a file, within the limits of its archive.
class tEntryFile final : public tInputFile {
 public:
  // outermost: the archive is the outer file itself, whose bytes read tell
  // the size of a stream.
  tEntryFile(tArchive& archive, std::optional<std::uint64_t> declared, tInflation& inflation, bool outermost,
             bool& bomb)
      : Archive(archive), Declared(declared), Inflated(inflation), Outermost(outermost), Bomb(bomb) {}

  int Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) override {
    if (const int error = Archive.Read(buffer, capacity, delivered); error != 0) {
      Message = Archive.LastError();
      return error;
    }
    Produced += delivered;
    if (Produced > LargestEntry) {
      Message = "larger than 256 MiB unpacked: not checked";
      return LimitReached;
    }
    if (Inflated.Add(delivered, Outermost ? Archive.SourceBytes() : 0)) {
      Bomb = true;
      Message = Outermost ? "its archive unpacks to more than 100 times its size: not checked"
                          : "its file unpacks to more than 100 times its size: not checked";
      return LimitReached;
    }
    return 0;
  }
  std::uint64_t Size() const override { return Declared.value_or(0); }
  std::string Describe(int) const override { return Message; }

 private:
  tArchive& Archive;
  std::optional<std::uint64_t> Declared;
  tInflation& Inflated;
  bool Outermost;
  bool& Bomb;
  std::uint64_t Produced = 0;
  std::string Message;
};

}  // namespace engine
