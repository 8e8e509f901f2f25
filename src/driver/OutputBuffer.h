// The program's text on its way to standard output: one fixed buffer, handed
// to the platform when it is full, at each line end while the output is a
// terminal (so that a user watching sees each hit as it is found), and at the
// end of the run. Each hand-over is checked; a failed one ends the run with
// the place whose text filled the buffer.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "driver/RunFailure.h"
#include "os/Platform.h"

namespace kavroscan {

using os::tPlatform;

class tOutputBuffer {
 public:
  tOutputBuffer(tPlatform& platform, std::span<char> storage);

  void Put(std::string_view text, tFailureSite place);
  // The text, CR LF, and the hand-over of the line to a terminal.
  void PutLine(std::string_view text, tFailureSite place);
  // After Put of text that ended a line: hands it over to a terminal.
  void LineDone(tFailureSite place) {
    if (EachLine) Flush(place);
  }
  void Flush(tFailureSite place);

  // Room for a text of up to size bytes that can go in without a hand-over
  // (nullptr if there is none); Commit then takes the bytes written there.
  char* RoomFor(std::size_t size) {
    return !EachLine && size < static_cast<std::size_t>(Limit - Cursor) ? Cursor : nullptr;
  }
  void Commit(char* end) { Cursor = end; }

  // Copies as much of text as the buffer has room for, without handing it
  // over, and gives the bytes taken; when the buffer is then Full, the
  // caller hands it over with the place of the last byte taken.
  std::size_t PutUntilFull(std::string_view text);
  bool Full() const { return Cursor == Limit; }

  // With nothing buffered, a text of at least a buffer's size can give
  // the next hand-over from where it lies (FlushStraight with the first
  // Capacity() bytes): the same bytes in the same hand-over as after
  // copying them in, without the copy.
  bool TakesStraight(std::size_t size) const {
    return !EachLine && Cursor == Start && size >= static_cast<std::size_t>(Limit - Start);
  }
  std::size_t Capacity() const { return static_cast<std::size_t>(Limit - Start); }
  void FlushStraight(std::string_view text, tFailureSite place);

  // Writes text straight to the platform, once, ignoring the outcome: for
  // the error report, which has nowhere else to go.
  void WriteLastWords(std::string_view text);

  // Drops what is still buffered; used once the output has failed.
  void Discard() { Cursor = Start; }

 private:
  // Hands text over until all of it is taken or a write fails.
  int WriteAll(std::string_view text);

  tPlatform& Platform;
  char* const Start;
  char* const Limit;
  char* Cursor;
  const bool EachLine;
};

}  // namespace kavroscan
