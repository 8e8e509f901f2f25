// The whole life of a kavrocheck process: options, the walk, the checks on
// their threads, the report in input order, progress, exit status.
#pragma once

#include <string>
#include <vector>

#include "os/Host.h"

namespace kavrocheck {

using os::tHost;

inline constexpr int ExitClean = 0;         // no program incompatible
inline constexpr int ExitIncompatible = 1;  // a program is incompatible
inline constexpr int ExitTrouble = 2;       // a path or program could not be checked, or bad usage

// arguments: after the program's name.
int RunKavrocheck(const std::vector<std::string>& arguments, tHost& host);

}  // namespace kavrocheck
