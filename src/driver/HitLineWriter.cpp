#include "driver/HitLineWriter.h"

#include <cstring>

#include "checker/NumToStr.h"
#include "driver/HitLines.h"

namespace kavroscan {

using checker::MaxOffsetDigits;
using checker::OffsetToHex;
using checker::tHit;

namespace {

// The piece of its line that the byte at lines[at] belongs to. A line is
// "$", hex digits and then the hit text, which starts with a blank.
tFailureSite PieceOf(std::string_view lines, std::size_t at) {
  const std::size_t lineStart = at == 0 ? 0 : lines.rfind('\n', at - 1) + 1;  // npos + 1 is 0
  const std::size_t text = lines.find(' ', lineStart);
  if (at < text + MnemonicStart) return tFailureSite::HitOffset;
  if (at < text + AddressStart) return tFailureSite::HitMnemonic;
  if (at < text + NameStart) return tFailureSite::HitAddress;
  return tFailureSite::HitName;
}

}  // namespace

void WriteHitLine(tOutputBuffer& output, std::uint64_t offset, const tHit& hit) {
  if (char* out = output.RoomFor(HitLineRoom)) {
    // The whole line fits and nothing is handed over: no piece can fail.
    output.Commit(FormatHitLine(out, offset, hit));
    return;
  }
  const std::string_view text = HitLines.TextOf(hit);
  char head[1 + MaxOffsetDigits + MnemonicStart];
  head[0] = '$';
  std::size_t length = 1 + OffsetToHex(offset, head + 1);
  std::memcpy(head + length, text.data(), MnemonicStart);
  length += MnemonicStart;
  output.Put({head, length}, tFailureSite::HitOffset);
  output.Put(text.substr(MnemonicStart, AddressStart - MnemonicStart), tFailureSite::HitMnemonic);
  output.Put(text.substr(AddressStart, NameStart - AddressStart), tFailureSite::HitAddress);
  output.Put(text.substr(NameStart), tFailureSite::HitName);
  output.LineDone(tFailureSite::HitName);
}

void WriteHitLines(tOutputBuffer& output, std::string_view lines) {
  // The buffer is handed over when it is full, whichever piece filled it,
  // so the same bytes go out in the same hand-overs as line by line; a
  // buffer's worth that finds it empty goes from the lines themselves.
  std::size_t done = 0;
  while (done < lines.size()) {
    if (output.TakesStraight(lines.size() - done)) {
      const std::size_t size = output.Capacity();
      output.FlushStraight(lines.substr(done, size), PieceOf(lines, done + size - 1));
      done += size;
      continue;
    }
    done += output.PutUntilFull(lines.substr(done));
    if (output.Full()) output.Flush(PieceOf(lines, done - 1));
  }
}

}  // namespace kavroscan
