#include "driver/HitLineWriter.h"

#include <cstring>

#include "checker/NumToStr.h"
#include "driver/HitLines.h"

namespace kavroscan {

using scan::MaxOffsetDigits;
using scan::OffsetToHex;
using scan::tHit;

void WriteHitLine(tOutputBuffer& output, std::uint64_t offset, const tHit& hit) {
  const std::string_view text = HitLines.TextOf(hit);
  if (char* out = output.RoomFor(1 + MaxOffsetDigits + HitTextCopy)) {
    // The whole line fits and nothing is handed over: no piece can fail.
    *out++ = '$';
    out += OffsetToHex(offset, out);
    std::memcpy(out, text.data(), HitTextCopy);
    output.Commit(out + text.size());
    return;
  }
  char head[1 + MaxOffsetDigits + MnemonicStart];
  head[0] = '$';
  std::size_t length = 1 + OffsetToHex(offset, head + 1);
  std::memcpy(head + length, text.data(), MnemonicStart);
  length += MnemonicStart;
  output.Put({head, length}, tFailurePlace::HitOffset);
  output.Put(text.substr(MnemonicStart, AddressStart - MnemonicStart), tFailurePlace::HitMnemonic);
  output.Put(text.substr(AddressStart, NameStart - AddressStart), tFailurePlace::HitAddress);
  output.Put(text.substr(NameStart), tFailurePlace::HitName);
  output.LineDone(tFailurePlace::HitName);
}

}  // namespace kavroscan
