/*
 * Hands out an input's bytes singly or in blocks from one buffer supplied by the caller. Both ways
 * advance the same Next and BytesRead, so they can be mixed, and both refill only once Next has
 * reached End. A refused open is returned to the caller; later errors go to FailInput.
 */
#include "driver/InputSource.h"

#include <algorithm>
#include <cstring>

#include "driver/RunFailure.h"

namespace kavroscan {

using os::tInputKind;
using os::tPlatform;

// Storage must be longer than Carry, as the subtraction is unsigned: 131074 bytes give a Capacity
// of 131072.
tInputSource::tInputSource(tPlatform& platform, std::span<std::uint8_t> storage)
    : Platform(platform),
      Data(storage.data() + Carry),
      Capacity(storage.size() - Carry),
      Begin(Data),
      End(Data),
      Next(Data) {}

int tInputSource::OpenInput(std::string_view name) {
  BytesRead = 0;
  AtEnd = false;
  Begin = End = Next = Data;
  return Platform.OpenForReading(name, Kind);
}

void tInputSource::Refill() {
  const std::size_t keep = std::min(Carry, static_cast<std::size_t>(End - Begin));
  std::uint8_t* const kept = Data - keep;
  // The ranges overlap after a one-byte block: two bytes from Data - 1 move to Data - 2, hence
  // memmove.
  std::memmove(kept, End - keep, keep);
  Begin = kept;
  End = Next = Data;

  if (Kind == tInputKind::RegularFile) {
    std::uint64_t remaining = 0;
    if (const int error = Platform.QueryRemaining(remaining); error != 0) {
      FailInput(error, tFailureSite::EndTest);
    }
    if (remaining == 0) {
      AtEnd = true;
      return;
    }
  }
  std::size_t delivered = 0;
  if (const int error = Platform.ReadBytes(Data, Capacity, delivered); error != 0) {
    FailInput(error, tFailureSite::Read);
  }
  if (delivered == 0) {
    // A regular file said it had bytes left: it became shorter meanwhile.
    if (Kind == tInputKind::RegularFile) FailInput(ReadDeliveredNothing, tFailureSite::ReadNothing);
    AtEnd = true;
    return;
  }
  End = Data + std::min(delivered, Capacity);
}

std::uint8_t tInputSource::ReadNextByte() {
  if (Next == End) {
    if (!AtEnd) Refill();
    if (AtEnd) return 0;
  }
  ++BytesRead;
  return *Next++;
}

std::span<const std::uint8_t> tInputSource::ReadBlock() {
  if (Next == End) {
    if (!AtEnd) Refill();
    if (AtEnd) return {};
  }
  // From up to Carry delivered bytes before the undelivered ones.
  Begin = Next - std::min(Carry, static_cast<std::size_t>(Next - Begin));
  // With 3 of 10 first bytes already taken singly, Begin is Data + 1: the span holds 2 old and 7
  // new bytes, BytesRead becomes 10 and OffsetOfBlock gives 1.
  BytesRead += static_cast<std::uint64_t>(End - Next);
  Next = End;
  return {Begin, End};
}

void tInputSource::CloseInput() {
  if (const int error = Platform.CloseInput(); error != 0) FailInput(error, tFailureSite::Close);
}

}  // namespace kavroscan
