// Any bytes as a program run on the emulated C64, with a small budget:
// once as they are (the BASIC line is theirs to get right) and once behind
// a "10 SYS2061" line, so that every input runs; unpacked, and traced from
// its SYS and from a start of its own. No crash, no run past the budget,
// and results that hold together.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "trace/TraceProgram.h"
#include "unpack/Unpack.h"

namespace {

constexpr std::uint64_t Budget = 100'000;

void Check(std::span<const std::uint8_t> program) {
  const unpack::tUnpackResult result = unpack::Unpack(program, Budget);
  if (!result.Ran && (result.Unpacked || !result.Note.empty())) std::abort();
  if (result.Ran && !result.Unpacked == result.Note.empty()) std::abort();
  if (!result.Unpacked) return;
  const unpack::tUnpacked& u = *result.Unpacked;
  const std::size_t size = u.Program.size() - 2;
  if (u.Program.size() < 3 || u.Load < 0x0400 || u.Load + size > 0x10000) std::abort();
  if (u.Stages < 1 || u.Stages > unpack::MostStages || u.Cycles > Budget + 8) std::abort();
  if (u.Start && (*u.Start < u.Load || *u.Start >= u.Load + size)) std::abort();
}

void Trace(std::span<const std::uint8_t> program, const trace::tEntries& entries) {
  // Enough for any static trace: the map is never cut.
  const trace::tTrace traced = trace::TraceProgram(program, entries, {Budget, Budget + trace::MostStaticCycles});
  if (traced.Cycles > Budget + 8 + trace::MostStaticCycles || traced.BudgetSpent) std::abort();
  if (traced.Map.Traced() != (!entries.Addresses.empty() && program.size() >= 2)) std::abort();
  if (!traced.Map.Traced()) return;
  if (traced.Map.CodeBytes() > traced.Map.Size()) std::abort();
  for (std::uint64_t offset = 0; offset < program.size(); ++offset) {
    const trace::tCodePlace place = traced.Map.PlaceOfOffset(offset);
    if (place == trace::tCodePlace::NotTraced) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x10000) return 0;
  Check({data, size});
  if (size >= 4) {
    // Its first bytes after the load address say where to start.
    Trace({data, size}, {{static_cast<std::uint16_t>(data[2] | data[3] << 8)}});
    Trace({data, size}, trace::EntriesOf({data, size}, true));
  }
  std::vector<std::uint8_t> program = {0x01, 0x08, 0x0B, 0x08, 0x0A, 0x00, 0x9E, '2', '0', '6', '1', 0x00, 0x00, 0x00};
  program.insert(program.end(), data, data + size);
  Check(program);
  Trace(program, trace::EntriesOf(program, false));
  return 0;
}
