// The files a run checks, in the order they are reported: the paths in
// the order given, each folder walked recursively in byte order of names,
// without following symbolic links to folders, keeping the files whose
// kind is known. A file named on the command line is always checked.
#pragma once

#include <string>
#include <vector>

#include "os/Host.h"
#include "engine/check/CheckFile.h"

namespace kavrocheck {

// kavrocheck is the engine on a command line: it speaks the engine's words.
using namespace engine;

using os::tHost;

std::vector<tWorkItem> CollectWork(tHost& host, const std::vector<std::string>& paths);

std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace kavrocheck
