/*
 * Turns the command line into settings and writes the help text, both from one table, Options.
 * Each row holds an option's names, the value it shows, its help and a function that checks the
 * value and stores it; an empty string from that function means success, anything else is the
 * message for the user. ParseOptions splits an argument into name and value, finds the row and
 * calls its function, and it settles what depends on several options only after the last argument.
 * MakeHelp walks the same rows and adds the file kinds from the engine's kind table, so a new row
 * is both parsed and listed.
 */
#include "kavrocheck/cli/Options.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

#include "engine/containers/Kind.h"

namespace kavrocheck {

const char* const UsageText =
    "Usage: kavrocheck [OPTIONS] PATH...\n"
    "Try 'kavrocheck --help' for more information.\n";

const char* const VersionText = "kavrocheck 1.0.0\n";

namespace {

constexpr unsigned MaxJobs = 256;

// Takes plain decimal digits only: from_chars skips no spaces and accepts no plus sign, nor a
// minus for an unsigned type. A number past 64 bits comes back as an error, not cut short.
std::optional<std::uint64_t> NumberFrom(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test refuses digits with something after them: "12k" parses as 12 but stops at the k,
  // and "0x10" stops at the x after reading 0.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Built in place: GCC 12 at -O3 takes the concatenation of temporaries
// for an overlapping copy (-Wrestrict) once it inlines the help text.
std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  quoted += text;
  quoted += '\'';
  return quoted;
}

// name is what the user typed, short or long: "-j0" gives "invalid value '0' for -j (1 to 256)".
std::string Invalid(std::string_view value, std::string_view name, std::string_view wanted) {
  return "invalid value " + Quoted(value) + " for " + std::string(name) + " (" + std::string(wanted) + ")";
}

// "incompatible,error": the verdicts named, at least one; "confirmed" and
// the other confidences narrow them.
bool ParseShown(std::string_view list, tShownVerdicts& shown) {
  // Called before the words are read, so a repeated --show starts its list anew. When a word is
  // refused, shown is left half filled; ParseOptions stops on that error.
  shown.ShowOnly();
  for (;;) {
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
    if (!known) return false;
    if (comma == std::string_view::npos) return true;
    // A trailing comma does not end the list: "error," leaves an empty word, which is looked up
    // like any other.
    list.remove_prefix(comma + 1);
  }
}

// A value that is one of a few words.
template <class tValue, std::size_t Count>
std::string OneOf(const std::pair<std::string_view, tValue> (&words)[Count], std::string_view name,
                  std::string_view value, std::string_view wanted, tValue& into) {
  for (const auto& [word, meaning] : words) {
    if (value == word) {
      into = meaning;
      return {};
    }
  }
  // No word matched, and into keeps the value it had.
  return Invalid(value, name, wanted);
}

std::string Cycles(std::string_view name, std::string_view value, std::uint64_t& into) {
  const std::optional<std::uint64_t> cycles = NumberFrom(value);
  // Zero is refused for the unpacking budgets; --trace-cycles has its own check because there 0
  // means tracing without running.
  if (!cycles || *cycles == 0) return Invalid(value, name, "a number of cycles, 1 or more");
  into = *cycles;
  return {};
}

using tArgs = std::string_view;

// Every option: its names, its value as the help shows it, its help, and
// what it sets. The help lists them in this order.
constexpr tOptionInfo Options[] = {
    {"--show", 0, "LIST",
     "print only the rows of programs with these\n"
     "verdicts: incompatible,compatible,none,error\n"
     "(default all; counts and the exit status\n"
     "still take every program), or verdicts this\n"
     "sure: confirmed,unconfirmed,contradicted",
     [](tArgs name, tArgs value, tOptions& o) -> std::string {
       if (ParseShown(value, o.Show)) return {};
       return Invalid(value, name,
                      "incompatible, compatible, none, error, confirmed, unconfirmed or contradicted, or several "
                      "joined by commas");
     }},
    {"--hits", 0, "", "list each program's hits",
     [](tArgs, tArgs, tOptions& o) -> std::string { return o.Check.KeepHits = true, ""; }},
    {"--format", 0, "text|csv|json", "the report's format (default text)",
     [](tArgs name, tArgs value, tOptions& o) {
       constexpr std::pair<std::string_view, tFormat> formats[] = {
           {"text", tFormat::Text}, {"csv", tFormat::Csv}, {"json", tFormat::Json}};
       return OneOf(formats, name, value, "text, csv or json", o.Format);
     }},
    {"--color", 0, "auto|always|never",
     "colour the text report (auto: on a terminal,\n"
     "unless NO_COLOR is set)",
     [](tArgs name, tArgs value, tOptions& o) {
       constexpr std::pair<std::string_view, tColor> colours[] = {
           {"auto", tColor::Auto}, {"always", tColor::Always}, {"never", tColor::Never}};
       return OneOf(colours, name, value, "auto, always or never", o.Color);
     }},
    {"--list-skipped", 0, "",
     "name each file a walk skipped, on standard\n"
     "error",
     [](tArgs, tArgs, tOptions& o) -> std::string { return o.ListSkipped = true, ""; }},
    {"--save-unpacked", 0, "DIR",
     "save each unpacked program in DIR as a\n"
     "program file (never over an existing file)",
     [](tArgs, tArgs value, tOptions& o) -> std::string {
       // "--save-unpacked=" does carry a value, an empty one, so the missing value test in
       // ParseOptions lets it through and it has to be caught here.
       if (value.empty()) return "option '--save-unpacked' needs a folder";
       o.SaveUnpacked = value;
       // The folder alone is not enough: the checks must also be told to keep the unpacked bytes.
       o.Check.KeepUnpacked = true;
       return {};
     }},
    {"--no-unpack", 0, "", "do not run packed programs' decrunchers",
     [](tArgs, tArgs, tOptions& o) -> std::string { return o.Check.Unpack = false, ""; }},
    {"--unpack-cycles", 0, "N",
     "give up unpacking after N cycles\n"
     "(default 50000000)",
     [](tArgs name, tArgs value, tOptions& o) { return Cycles(name, value, o.Check.UnpackCycles); }},
    {"--total-unpack-cycles", 0, "N",
     "for all programs of one file and what it\n"
     "holds, unpacking and tracing together\n"
     "(default 64 times --unpack-cycles)",
     [](tArgs name, tArgs value, tOptions& o) { return Cycles(name, value, o.TotalUnpackCycles.emplace()); }},
    {"--strict-code", 0, "",
     "verdicts and the exit status count only hits\n"
     "in code that a trace reaches",
     [](tArgs, tArgs, tOptions& o) -> std::string { return o.Check.StrictCode = true, ""; }},
    {"--trace-cycles", 0, "N",
     "run each program N cycles to trace its code\n"
     "(default 2000000; 0: trace without running)",
     [](tArgs name, tArgs value, tOptions& o) -> std::string {
       const std::optional<std::uint64_t> cycles = NumberFrom(value);
       if (!cycles) return Invalid(value, name, "a number of cycles, 0 or more");
       o.Check.TraceCycles = *cycles;
       return {};
     }},
    {"--no-trace", 0, "",
     "do not trace programs' code (every hit's\n"
     "place is then \"not traced\")",
     [](tArgs, tArgs, tOptions& o) -> std::string { return o.Check.Trace = false, ""; }},
    {"--jobs", 'j', "N", "check on N threads (default: all processors)",
     [](tArgs name, tArgs value, tOptions& o) -> std::string {
       const std::optional<std::uint64_t> jobs = NumberFrom(value);
       // The range is tested on the 64-bit number, before the cast to unsigned: where that has 32
       // bits, 4294967300 would otherwise turn into 4 threads.
       if (!jobs || *jobs == 0 || *jobs > MaxJobs) return Invalid(value, name, "1 to " + std::to_string(MaxJobs));
       o.Jobs = static_cast<unsigned>(*jobs);
       return {};
     }},
    {"--memory", 0, "N",
     "hold at most N MiB for the run's reports,\n"
     "hits and names (default 512); a file that\n"
     "needs more is an error row from there on",
     [](tArgs name, tArgs value, tOptions& o) -> std::string {
       constexpr std::uint64_t most = std::uint64_t{1} << 20;  // 1 TiB
       const std::optional<std::uint64_t> mebibytes = NumberFrom(value);
       if (!mebibytes || *mebibytes == 0 || *mebibytes > most) {
         return Invalid(value, name, "1 to " + std::to_string(most) + " MiB");
       }
       // From MiB to bytes: 512 becomes 536870912. The limit above keeps the shift from
       // overflowing, as 2^20 MiB is 2^40 bytes.
       o.Check.Memory = *mebibytes << 20;
       return {};
     }},
    {"--quiet", 'q', "", "no progress on standard error",
     [](tArgs, tArgs, tOptions& o) -> std::string { return o.Quiet = true, ""; }},
    {"--help", 'h', "", "this text", [](tArgs, tArgs, tOptions& o) -> std::string { return o.Help = true, ""; }},
    {"--version", 0, "", "the version",
     [](tArgs, tArgs, tOptions& o) -> std::string { return o.Version = true, ""; }},
};

// Options that are gone, and what to use instead.
constexpr std::pair<std::string_view, std::string_view> GoneOptions[] = {
    // It gave verdicts from part of the hits.
    {"--only", "use --show=incompatible (or compatible, none, error) to choose the rows printed"},
};

// Names must match in full, so a shortened long name is not found. The test for a Short of 0 keeps
// options without a short form out of the letter comparison. Gives nullptr for an unknown name.
const tOptionInfo* Find(std::string_view name) {
  for (const tOptionInfo& option : Options) {
    if (name == option.Long || (option.Short != 0 && name.size() == 2 && name[0] == '-' && name[1] == option.Short)) {
      return &option;
    }
  }
  return nullptr;
}

// Words joined by spaces into lines of at most width, the first after
// first, each other after indent.
std::string Wrapped(std::string_view text, std::string_view first, std::string_view indent, std::size_t width) {
  std::string out, line(first);
  // Counts the words on the current line only, as first and indent may already have put text
  // there.
  std::size_t words = 0;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    // At the last word space is npos, and npos + 1 wraps to 0: without this case nothing would be
    // removed and the loop would never end.
    text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
    // The 1 is the joining space. A word wider than the whole line still goes on a line by itself,
    // since a line without words is never broken.
    if (words > 0 && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line = indent;
      words = 0;
    }
    if (words++ > 0) line += ' ';
    line += word;
  }
  // The last line is still pending here; an empty text gives first and a line break.
  return out + line + "\n";
}

// ".d64", ".p00 .s00": a kind's extensions as a name shows them.
std::string ShownExtensions(const tKindInfo& kind) {
  std::string shown;
  for (const std::string_view extension : kind.Extensions) {
    // A kind may have an empty extension, which would show as a lone dot.
    if (extension.empty()) continue;
    if (!shown.empty()) shown += ' ';
    shown += '.';
    // A '#' in the table's extension is shown as 0, so "p##" reads ".p00".
    for (const char c : extension) shown += c == '#' ? '0' : c;
  }
  return shown;
}

// The kinds of one class, from the kind table, as the help lists them:
// kinds of one group together, groups in the order they first appear.
std::string KindsOf(bool archives) {
  std::vector<std::string_view> groups;
  for (const tKindInfo& kind : AllKinds()) {
    if ((kind.Class == tKindClass::Archive) != archives) continue;
    // The linear search keeps the groups in table order, which a sorted set would lose.
    if (std::find(groups.begin(), groups.end(), kind.Group) == groups.end()) groups.push_back(kind.Group);
  }
  std::string list;
  for (const std::string_view group : groups) {
    if (!list.empty()) list += archives ? ", " : "; ";
    list += group;
    bool first = true;
    // The whole table is gone through again for each group, so kinds of one group need not stand
    // together in it. A group G with .a and .b reads "G .a, .b" among the programs' kinds and "G
    // (.a), (.b)" among the archives.
    for (const tKindInfo& kind : AllKinds()) {
      if ((kind.Class == tKindClass::Archive) != archives || kind.Group != group) continue;
      list += first ? " " : ", ";
      first = false;
      std::string extensions = ShownExtensions(kind);
      if (!kind.Compound.empty()) extensions += " " + std::string(kind.Compound);
      list += archives ? "(" + extensions + ")" : extensions;
      if (!kind.Shown.empty()) list += (extensions.empty() ? "" : " ") + std::string(kind.Shown);
    }
  }
  return list;
}

std::string MakeHelp() {
  std::string help =
      "Usage: kavrocheck [OPTIONS] PATH...\n"
      "Checks C64 programs for KERNAL calls and addresses that decide whether they\n"
      "work with KAVRO, and gives each program a verdict: incompatible, compatible,\n"
      "none (no hits) or error. PATH is a file, a folder (walked, files of the kinds\n"
      "below only) or - for standard input. Packed programs are unpacked on an\n"
      "emulated C64 and judged by the program they unpack to. Each program's code is\n"
      "traced, and each hit said to lie in code, in an operand, or in bytes no trace\n"
      "reached.\n"
      "\n";
  help += "Kinds read (by extension; a file named on the command line is always read):\n";
  help += Wrapped(KindsOf(false), "  ", "  ", 79);
  help += Wrapped("Archives read, also inside each other: " + KindsOf(true), "", "  ", 79);
  help += "\n";
  constexpr std::size_t Column = 34;
  bool shortsBegun = false;
  for (const tOptionInfo& option : Options) {
    // Stays true from the first option with a short form on: --jobs begins it, so --memory after
    // it is indented to line up, while --show and the others before it are not.
    shortsBegun = shortsBegun || option.Short != 0;
    std::string left = "  ";
    if (option.Short != 0) {
      left += std::string("-") + option.Short + ", ";
    } else if (shortsBegun) {
      left += "    ";  // in line with the options that have a short form
    }
    left += std::string(option.Long) + (option.Value.empty() ? "" : "=" + std::string(option.Value));
    std::string_view lines = option.Help;
    // Testing first as well gives an option its line even when its help is empty.
    for (bool first = true; !lines.empty() || first; first = false) {
      const std::size_t end = lines.find('\n');
      // Help starts at column 34: "  --show=LIST" has 13 characters and gets 21 spaces. The min
      // leaves at least one space after a left part that is too long. Further help lines get the
      // full indent.
      help += (first ? left + std::string(Column - std::min(Column - 1, left.size()), ' ') : std::string(Column, ' ')) +
              std::string(lines.substr(0, end)) + "\n";
      lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    }
  }
  help +=
      "\n"
      "Exit status: 0 no incompatible program, 1 an incompatible program,\n"
      "2 a path or program could not be checked.\n";
  return help;
}

}  // namespace

std::span<const tOptionInfo> AllOptions() { return Options; }

// Built on the first call and kept, so the reference stays valid for the rest of the run.
const std::string& HelpText() {
  static const std::string help = MakeHelp();
  return help;
}

// Stops at the first bad argument with Error set and the options before it already applied, so
// Error has to be looked at first. --help does not end the parsing: a bad option after it is still
// an error. A value given twice is overwritten, so "--jobs=2 --jobs=4" means 4.
tParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
  tParsedOptions parsed;
  tOptions& options = parsed.Options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // The empty test comes before argument[0] is looked at. A lone "-" is a path, standard input,
    // and after "--" even names that begin with a dash are paths.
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
    std::optional<std::string> value;
    if (argument.rfind("--", 0) == 0) {
      // Only the first equals sign splits, so a folder named "a=b" can be given as
      // "--save-unpacked=a=b".
      if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
        name = argument.substr(0, equals);
        value = argument.substr(equals + 1);
      }
    } else if (argument.size() > 2) {
      // Short options cannot be joined: "-qh" is read as -q with the value "h" and refused below,
      // as -q takes none.
      name = argument.substr(0, 2);
      value = argument.substr(2);
    }
    // Comes before the lookup and before a value is asked for, so "--only", "--only=x" and "--only
    // x" all get the same advice.
    for (const auto& [gone, instead] : GoneOptions) {
      if (name == gone) {
        parsed.Error = "unknown option " + Quoted(name) + ": " + std::string(instead);
        return parsed;
      }
    }
    const tOptionInfo* option = Find(name);
    const bool takesValue = option != nullptr && !option->Value.empty();
    if (takesValue && !value) {
      if (i + 1 == arguments.size()) {
        parsed.Error = "option " + Quoted(name) + " needs a value";
        return parsed;
      }
      // The next argument is the value whatever it looks like: in "--jobs --quiet" the value is
      // "--quiet", which --jobs then refuses. Moving i on keeps it from being read again as an
      // option or path.
      value = arguments[++i];
    }
    if (option == nullptr) {
      // A long option is named without its value, a short one with all that was typed, since "-x5"
      // may have been meant as several letters.
      parsed.Error = "unknown option " + Quoted(name.rfind("--", 0) == 0 ? name : argument);
      return parsed;
    }
    if (!takesValue && value) {
      parsed.Error = name.rfind("--", 0) == 0 ? "option " + Quoted(name) + " takes no value"
                                              : "unknown option " + Quoted(argument);
      return parsed;
    }
    if (std::string error = option->Take(name, value.value_or(""), options); !error.empty()) {
      parsed.Error = std::move(error);
      return parsed;
    }
  }
  tCheckOptions& check = options.Check;
  check.Shown = options.Show;
  // Tested after the loop because the two options may come in either order.
  if (check.StrictCode && !check.Trace) {
    parsed.Error = "option '--strict-code' counts hits in traced code: it cannot go with '--no-trace'";
  }
  // 64 programs' budgets, unless that is more than a number can hold.
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max() / tCheckOptions::TotalUnpackRuns;
  // A total given by the user is taken as it is. Otherwise it follows from the final
  // --unpack-cycles, wherever that stood: 50000000 times 64 is 3200000000. Capping the factor
  // before multiplying keeps a huge --unpack-cycles from wrapping round to a small total.
  check.TotalUnpackCycles =
      options.TotalUnpackCycles.value_or(std::min(check.UnpackCycles, most) * tCheckOptions::TotalUnpackRuns);
  return parsed;
}

}  // namespace kavrocheck
