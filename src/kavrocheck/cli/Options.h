// kavrocheck's command line: GNU-style options and the paths to check.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/check/CheckFile.h"
#include "engine/reports/ReportWriter.h"

namespace kavrocheck {

// kavrocheck is the engine on a command line: it speaks the engine's words.
using namespace engine;

// When the text report colours its verdicts and incompatible hits.
enum class tColor : std::uint8_t { Auto, Always, Never };

struct tOptions {
  std::vector<std::string> Paths;
  tCheckOptions Check;  // what each file's check does; its total budget once parsed
  tShownVerdicts Show;  // whose rows are printed; counts and the exit status take every program
  tColor Color = tColor::Auto;
  bool ListSkipped = false;
  std::string SaveUnpacked;  // set: the folder that unpacked programs are saved in
  std::optional<std::uint64_t> TotalUnpackCycles;  // as given; none: 64 times the unpack budget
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

// One row of the option table, which parsing and --help both read.
struct tOptionInfo {
  std::string_view Long;   // "--show"
  char Short;              // 'j' for -j, or 0
  std::string_view Value;  // what the help calls its value ("LIST"), "" when it takes none
  std::string_view Help;   // its lines in the help, joined by '\n'
  // Takes the value (empty for an option without one) into options; gives
  // the error message, or "". name: the option as it was written.
  std::string (*Take)(std::string_view name, std::string_view value, tOptions& options);
};
std::span<const tOptionInfo> AllOptions();

extern const char* const UsageText;  // the short usage, for a run without paths
const std::string& HelpText();
extern const char* const VersionText;

}  // namespace kavrocheck
