// kavrocheck's command line: GNU-style options and the paths to check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "checker/HitReporter.h"
#include "engine/reports/ReportWriter.h"
#include "trace/TraceProgram.h"
#include "unpack/Unpack.h"

namespace kavrocheck {

// kavrocheck is the engine on a command line: it speaks the engine's words.
using namespace engine;

// When the text report colours its verdicts and incompatible hits.
enum class tColor : std::uint8_t { Auto, Always, Never };

struct tOptions {
  std::vector<std::string> Paths;
  tShownVerdicts Show;  // whose rows are printed; counts and the exit status take every program
  bool Hits = false;
  tColor Color = tColor::Auto;
  bool ListSkipped = false;
  std::string SaveUnpacked;  // set: the folder that unpacked programs are saved in
  bool Unpack = true;
  std::uint64_t UnpackCycles = unpack::DefaultCycleBudget;
  std::optional<std::uint64_t> TotalUnpackCycles;  // none: 64 times UnpackCycles
  bool Trace = true;
  std::uint64_t TraceCycles = trace::DefaultTraceCycles;
  bool StrictCode = false;
  tFormat Format = tFormat::Text;
  unsigned Jobs = 0;  // 0: the processors available to the process
  bool Quiet = false;
  bool Help = false;
  bool Version = false;
};

struct tParsedOptions {
  tOptions Options;
  std::string Error;  // set: the one-line message for standard error
};

tParsedOptions ParseOptions(const std::vector<std::string>& arguments);

extern const char* const UsageText;  // the short usage, for a run without paths
extern const char* const HelpText;
extern const char* const VersionText;

}  // namespace kavrocheck
