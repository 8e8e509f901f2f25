// The file under test, read strictly forward, each byte once, in blocks
// through a fixed buffer, so that memory does not depend on the file's size.
// A regular file ends where its read position reaches its size, which is
// asked again before every read (bytes appended meanwhile are read); any
// other input ends where a read gives nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "os/Platform.h"

namespace kavroscan {

using os::tInputKind;
using os::tPlatform;

class tInputSource {
 public:
  // The bytes before the newest block that ReadBlock hands out again: the
  // operand bytes of an opcode at a block's end arrive with the next block.
  static constexpr std::size_t Carry = 2;

  tInputSource(tPlatform& platform, std::span<std::uint8_t> storage);

  // 0, or the platform's error number for the refused open.
  int OpenInput(std::string_view name);

  // The next byte of the file, or, when none is left, sets AtEnd and gives 0.
  std::uint8_t ReadNextByte();

  // Reads the next block. Gives the up to Carry bytes delivered before it
  // followed by the block itself; empty once AtEnd is set. Bytes delivered
  // by ReadNextByte count as delivered before.
  std::span<const std::uint8_t> ReadBlock();

  // File offset of the first byte that ReadBlock last gave.
  std::uint64_t OffsetOfBlock() const { return BytesRead - static_cast<std::uint64_t>(End - Begin); }

  void CloseInput();

  tInputKind InputKind() const { return Kind; }

  std::uint64_t BytesRead = 0;  // bytes delivered so far
  bool AtEnd = false;           // set by the first read that finds no byte left

 private:
  // Keeps the last Carry bytes, then reads the next block after them;
  // sets AtEnd instead when the file has no byte left.
  void Refill();

  tPlatform& Platform;
  std::uint8_t* const Data;  // where each block is read to, Carry bytes into the storage
  const std::size_t Capacity;
  tInputKind Kind = tInputKind::RegularFile;
  const std::uint8_t* Begin;  // kept bytes and the newest block: [Begin, End)
  const std::uint8_t* End;
  const std::uint8_t* Next;  // next byte for ReadNextByte
};

}  // namespace kavroscan
