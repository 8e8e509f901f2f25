/*
 * Turns the command line into a tParsedOptions in one pass from left to right. Each argument is
 * either a path or an option; an option is split into name and value, checked for whether it takes
 * one, and then stored in its field, where a later setting replaces an earlier one. The first
 * mistake ends the pass with a message in Error while the options read before it stay set, so a
 * caller has to look at Error first. Help and version requests are only noted here, and conflicts
 * between options are looked for after the last argument.
 */
#include "kavrocheck/cli/Options.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace kavrocheck {

const char* const UsageText =
    "Usage: kavrocheck [OPTIONS] PATH...\n"
    "Try 'kavrocheck --help' for more information.\n";

// The option names and defaults in this text are typed by hand and nothing ties them to the
// parser, so a change to an option or its default has to be made here too.
const char* const HelpText =
    "Usage: kavrocheck [OPTIONS] PATH...\n"
    "Checks C64 programs for KERNAL calls and addresses that decide whether they\n"
    "work with KAVRO, and gives each program a verdict: incompatible, compatible,\n"
    "none (no hits) or error. PATH is a file, a folder (walked, files of the kinds\n"
    "below only) or - for standard input. Packed programs are unpacked on an\n"
    "emulated C64 and judged by the program they unpack to. Each program's code is\n"
    "traced, and each hit said to lie in code, in an operand, or in bytes no trace\n"
    "reached.\n"
    "\n"
    "Kinds read (by extension; a file named on the command line is always read):\n"
    "  program files .prg; PC64 files .p00 .s00 .u00 .r00; disk images .d64 .d71\n"
    "  .d81, .g64 (GCR tracks), .x64, Zip-Code sets 1!NAME .. 4!NAME (read\n"
    "  together); tape images .t64, .tap (pulses), .c2n; Lynx archives .lnx;\n"
    "  cartridges .crt\n"
    "Archives read, also inside each other: zip (.zip), 7z (.7z), LHA (.lha .lzh),\n"
    "  tar (.tar .tgz .tbz2 .txz .tar.gz .tar.bz2 .tar.xz), and single files\n"
    "  compressed with gzip (.gz), bzip2 (.bz2) or xz (.xz)\n"
    "\n"
    "  --show=LIST                     print only the rows of programs with these\n"
    "                                  verdicts: incompatible,compatible,none,error\n"
    "                                  (default all; counts and the exit status\n"
    "                                  still take every program), or verdicts this\n"
    "                                  sure: confirmed,unconfirmed,contradicted\n"
    "  --hits                          list each program's hits\n"
    "  --format=text|csv|json          the report's format (default text)\n"
    "  --color=auto|always|never       colour the text report (auto: on a terminal,\n"
    "                                  unless NO_COLOR is set)\n"
    "  --list-skipped                  name each file a walk skipped, on standard\n"
    "                                  error\n"
    "  --save-unpacked=DIR             save each unpacked program in DIR as a\n"
    "                                  program file (never over an existing file)\n"
    "  --no-unpack                     do not run packed programs' decrunchers\n"
    "  --unpack-cycles=N               give up unpacking after N cycles\n"
    "                                  (default 50000000)\n"
    "  --total-unpack-cycles=N         for all programs of one file and what it\n"
    "                                  holds, unpacking and tracing together\n"
    "                                  (default 64 times --unpack-cycles)\n"
    "  --strict-code                   verdicts and the exit status count only hits\n"
    "                                  in code that a trace reaches\n"
    "  --trace-cycles=N                run each program N cycles to trace its code\n"
    "                                  (default 2000000; 0: trace without running)\n"
    "  --no-trace                      do not trace programs' code (every hit's\n"
    "                                  place is then \"not traced\")\n"
    "  -j, --jobs=N                    check on N threads (default: all processors)\n"
    "  -q, --quiet                     no progress on standard error\n"
    "  -h, --help                      this text\n"
    "      --version                   the version\n"
    "\n"
    "Exit status: 0 no incompatible program, 1 an incompatible program,\n"
    "2 a path or program could not be checked.\n";

const char* const VersionText = "kavrocheck 1.0.0\n";

namespace {

// Used for the check and for the message that names the range, so the two agree.
constexpr unsigned MaxJobs = 256;

// Takes decimal digits and nothing else. A sign or a leading space fails in from_chars, "12x"
// fails because the end is not reached, and 18446744073709551616, one more than 64 bits hold, is
// out of range.
std::optional<std::uint64_t> NumberFrom(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<unsigned> JobsFrom(std::string_view text) {
  const std::optional<std::uint64_t> value = NumberFrom(text);
  // The range is checked on the 64-bit value before it is narrowed; otherwise 4294967297 would
  // become 1 where unsigned has 32 bits.
  if (!value || *value == 0 || *value > MaxJobs) return std::nullopt;
  return static_cast<unsigned>(*value);
}

// Zero is refused here; --trace-cycles, where 0 has a meaning, calls NumberFrom directly instead.
std::optional<std::uint64_t> CyclesFrom(std::string_view text) {
  const std::optional<std::uint64_t> value = NumberFrom(text);
  return value && *value > 0 ? value : std::nullopt;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// "incompatible,error": the verdicts named, at least one; "confirmed" and
// the other confidences narrow them.
bool ParseShown(std::string_view list, tShownVerdicts& shown) {
  shown.ShowOnly();
  for (;;) {
    // For "none,error" the comma is at 4, the word is "none", and removing 5 characters leaves
    // "error". Then no comma is found, and substr with npos takes all that is left. After a
    // trailing comma the loop runs once more, with an empty word that is looked up like the
    // others.
    const std::size_t comma = list.find(',');
    const std::string_view word = list.substr(0, comma);
    bool known = false;
    for (const tVerdict verdict : AllVerdicts) {
      if (word == VerdictName(verdict)) {
        shown.Show(verdict);
        known = true;
      }
    }
    for (const tConfidence confidence : AllConfidences) {
      if (word == ConfidenceName(confidence)) {
        shown.Show(confidence);
        known = true;
      }
    }
    // The words before the unknown one have already changed shown; the caller gives up with an
    // error in that case, so the partial choice is not meant to be used.
    if (!known) return false;
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace

// The arguments come without the program's own name, which would otherwise be taken for a path;
// both entry points leave it out.
tParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
  tParsedOptions parsed;
  tOptions& options = parsed.Options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" is kept as a path, for standard input, and so is an empty argument. After "--"
    // even "-x" is a path.
    if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
      options.Paths.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // The option's name and, for those that take one, its value: "--x=v",
    // "--x v", "-j4" or "-j 4".
    std::string name = argument;
    // Unset means that no value was attached, which differs from an empty one: "--save-unpacked="
    // has a value and does not take the next argument.
    std::optional<std::string> value;
    if (argument.rfind("--", 0) == 0) {
      // The first equals sign divides, so "--save-unpacked=a=b" names the folder "a=b".
      if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
        name = argument.substr(0, equals);
        value = argument.substr(equals + 1);
      }
    } else if (argument.size() > 2) {
      // Whatever follows the letter is the value, so "-j4" gives "4". Short options cannot be
      // joined: "-qh" becomes -q with the value "h", which is refused below as an unknown option.
      name = argument.substr(0, 2);
      value = argument.substr(2);
    }
    // Tested before the value checks, so that this message comes with or without a value.
    if (name == "--only") {
      // Gone: it gave verdicts from part of the hits.
      parsed.Error = "unknown option '--only': use --show=incompatible (or compatible, none, error) to choose the "
                     "rows printed";
      return parsed;
    }
    // An option whose branch below reads *value must be in this list, because those branches do
    // not test whether there is a value.
    const bool takesValue = name == "--show" || name == "--color" || name == "--save-unpacked" || name == "--format" ||
                            name == "--jobs" || name == "-j" || name == "--unpack-cycles" ||
                            name == "--total-unpack-cycles" || name == "--trace-cycles";
    if (takesValue && !value) {
      if (i + 1 == arguments.size()) {
        parsed.Error = "option " + Quoted(name) + " needs a value";
        return parsed;
      }
      // The next argument is taken whatever it looks like: in "--color --hits" the value is
      // "--hits", which is then refused as a colour. Advancing i keeps it from being read again as
      // an option.
      value = arguments[++i];
    }
    if (!takesValue && value) {
      parsed.Error = name.rfind("--", 0) == 0 ? "option " + Quoted(name) + " takes no value"
                                              : "unknown option " + Quoted(argument);
      return parsed;
    }
    if (name == "--show") {
      if (!ParseShown(*value, options.Show)) {
        parsed.Error = "invalid value " + Quoted(*value) +
                       " for --show (incompatible, compatible, none, error, confirmed, unconfirmed or contradicted, or "
                       "several joined by commas)";
        return parsed;
      }
    } else if (name == "--color") {
      // Values have to match exactly, including case: "Always" is refused.
      if (*value == "auto") {
        options.Color = tColor::Auto;
      } else if (*value == "always") {
        options.Color = tColor::Always;
      } else if (*value == "never") {
        options.Color = tColor::Never;
      } else {
        parsed.Error = "invalid value " + Quoted(*value) + " for --color (auto, always or never)";
        return parsed;
      }
    } else if (name == "--save-unpacked") {
      if (value->empty()) {
        parsed.Error = "option '--save-unpacked' needs a folder";
        return parsed;
      }
      options.SaveUnpacked = *value;
    } else if (name == "--list-skipped") {
      options.ListSkipped = true;
    } else if (name == "--format") {
      if (*value == "text") {
        options.Format = tFormat::Text;
      } else if (*value == "csv") {
        options.Format = tFormat::Csv;
      } else if (*value == "json") {
        options.Format = tFormat::Json;
      } else {
        parsed.Error = "invalid value " + Quoted(*value) + " for --format (text, csv or json)";
        return parsed;
      }
    } else if (name == "--jobs" || name == "-j") {
      const auto jobs = JobsFrom(*value);
      if (!jobs) {
        parsed.Error = "invalid value " + Quoted(*value) + " for " + name + " (1 to " + std::to_string(MaxJobs) + ")";
        return parsed;
      }
      options.Jobs = *jobs;
    } else if (name == "--hits") {
      options.Hits = true;
    } else if (name == "--no-unpack") {
      options.Unpack = false;
    } else if (name == "--unpack-cycles" || name == "--total-unpack-cycles") {
      // Both limits follow the same rule, so they share the check, and the name then picks the
      // field.
      const auto cycles = CyclesFrom(*value);
      if (!cycles) {
        parsed.Error = "invalid value " + Quoted(*value) + " for " + name + " (a number of cycles, 1 or more)";
        return parsed;
      }
      if (name == "--unpack-cycles") {
        options.UnpackCycles = *cycles;
      } else {
        options.TotalUnpackCycles = *cycles;
      }
    } else if (name == "--trace-cycles") {
      // Zero is valid here and traces without running the program.
      const std::optional<std::uint64_t> cycles = NumberFrom(*value);
      if (!cycles) {
        parsed.Error = "invalid value " + Quoted(*value) + " for --trace-cycles (a number of cycles, 0 or more)";
        return parsed;
      }
      options.TraceCycles = *cycles;
    } else if (name == "--no-trace") {
      options.Trace = false;
    } else if (name == "--strict-code") {
      options.StrictCode = true;
    } else if (name == "--quiet" || name == "-q") {
      options.Quiet = true;
    } else if (name == "--help" || name == "-h") {
      // Parsing goes on after this, so a mistake later in the line still sets Error.
      options.Help = true;
    } else if (name == "--version") {
      options.Version = true;
    } else {
      parsed.Error = "unknown option " + Quoted(name);
      return parsed;
    }
  }
  // Checked after the loop, so that the two options are refused together in either order.
  if (options.StrictCode && !options.Trace) {
    parsed.Error = "option '--strict-code' counts hits in traced code: it cannot go with '--no-trace'";
  }
  return parsed;
}

}  // namespace kavrocheck
