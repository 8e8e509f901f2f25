/*
 * Collects text and passes it to the platform, throwing tRunFailure with the caller's place when a
 * write fails. Put, PutLine and Flush go through the buffer, while FlushStraight and
 * WriteLastWords bypass it; all writing ends in WriteAll.
 */
#include "driver/OutputBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kavroscan {

using os::tPlatform;

tOutputBuffer::tOutputBuffer(tPlatform& platform, std::span<char> storage)
    : Platform(platform),
      Start(storage.data()),
      Limit(storage.data() + storage.size()),
      Cursor(storage.data()),
      EachLine(platform.OutputIsTerminal()) {}

// Storage must not be empty, or this loop would make no progress. With 5 of 8 bytes free, a text
// of 12 fills 5, is flushed, and leaves 7 buffered.
void tOutputBuffer::Put(std::string_view text, tFailureSite place) {
  while (!text.empty()) {
    const std::size_t take = std::min(text.size(), static_cast<std::size_t>(Limit - Cursor));
    std::memcpy(Cursor, text.data(), take);
    Cursor += take;
    text.remove_prefix(take);
    if (Cursor == Limit) Flush(place);
  }
}

std::size_t tOutputBuffer::PutUntilFull(std::string_view text) {
  const std::size_t take = std::min(text.size(), static_cast<std::size_t>(Limit - Cursor));
  std::memcpy(Cursor, text.data(), take);
  Cursor += take;
  return take;
}

void tOutputBuffer::PutLine(std::string_view text, tFailureSite place) {
  Put(text, place);
  Put("\r\n", place);
  LineDone(place);
}

int tOutputBuffer::WriteAll(std::string_view text) {
  while (!text.empty()) {
    std::size_t written = 0;
    int error = Platform.WriteOutput(text.data(), text.size(), written);
    if (error == 0 && written == 0) error = EIO;  // a write that takes nothing would never end
    if (error != 0) return error;
    // A short write is continued from the first byte not taken.
    text.remove_prefix(std::min(written, text.size()));
  }
  return 0;
}

void tOutputBuffer::Flush(tFailureSite place) {
  const int error = WriteAll({Start, static_cast<std::size_t>(Cursor - Start)});
  // Emptied before the throw, so that a later Flush cannot repeat bytes already partly written.
  Discard();  // nothing is retried
  if (error != 0) throw tRunFailure{error, place, true};
}

// The buffer must be empty here, or this text would overtake what it holds.
void tOutputBuffer::FlushStraight(std::string_view text, tFailureSite place) {
  const int error = WriteAll(text);
  if (error != 0) throw tRunFailure{error, place, true};
}

void tOutputBuffer::WriteLastWords(std::string_view text) {
  Discard();
  static_cast<void>(WriteAll(text));
}

}  // namespace kavroscan
