// --save-unpacked: each program that a packed program unpacked to, saved
// as a program file so that it can be loaded or disassembled. The only
// files kavrocheck writes: in the folder given, under names made from the
// file's and entries' names that cannot lead out of it, and never over a
// file that is there.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "engine/model/ProgramReport.h"
#include "os/Host.h"

namespace kavrocheck {

// kavrocheck is the engine on a command line: it speaks the engine's words.
using namespace engine;

// "disk.d64_GAME.prg": a name that is one plain file name on every system.
std::string SavedName(const tProgramReport& report);

class tSavedPrograms {
 public:
  tSavedPrograms(os::tHost& host, std::string folder) : Host(host), Folder(std::move(folder)) {}

  // Makes the folder unless it is there and opens it, once for the run;
  // its error, or 0.
  int Prepare();
  // Saves the report's unpacked program, if it has one; false, with the
  // failure on standard error, when it cannot be written.
  bool Save(const tProgramReport& report);

 private:
  os::tHost& Host;
  std::string Folder;
  std::unique_ptr<os::tSaveFolder> Opened;
  // For each name, the number its next file tries first: programs of one
  // name cost one try each, however many there are.
  std::unordered_map<std::string, unsigned> NextNumber;
};

}  // namespace kavrocheck
