#include "kavrocheck/cli/SavedPrograms.h"

#include <cctype>
#include <cerrno>

#include "checker/ShownText.h"
#include "kavrocheck/Walk.h"

namespace kavrocheck {

namespace {

constexpr std::size_t LongestStem = 100;  // bytes, well inside every system's limit
constexpr unsigned MostTakenInARow = 1'000'000;

// Cuts at either kind of slash on every system, so no folder part of a path or entry name
// survives.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Letters, digits and ". - _ ( ) space" stay; anything else, a separator,
// a control byte or a byte of a UTF-8 sequence included, becomes '_'.
void AppendSafe(std::string& out, const std::string& name) {
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       ch == '.' || ch == '-' || ch == '_' || ch == '(' || ch == ')' || ch == ' ';
    out += plain ? ch : '_';
  }
}

}  // namespace

std::string SavedName(const tProgramReport& report) {
  std::string stem;
  AppendSafe(stem, report.File == "-" ? std::string("stdin") : BaseName(report.File));
  for (const std::string& entry : report.Entry) {
    stem += '_';
    AppendSafe(stem, BaseName(entry));
  }
  if (stem.size() > LongestStem) stem.resize(LongestStem);
  // Not hidden, not "." or "..", and no trailing dot or blank, which
  // Windows drops.
  while (!stem.empty() && (stem.front() == '.' || stem.front() == ' ')) stem.erase(stem.begin());
  while (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) stem.pop_back();
  if (stem.empty()) stem = "program";
  // "CON.prg" on Windows would be the console, whatever the extension, and
  // so, on older versions, would "CON .prg": blanks before the dot count
  // for nothing.
  std::string device = stem.substr(0, stem.find('.'));
  while (!device.empty() && device.back() == ' ') device.pop_back();
  for (char& c : device) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const bool numbered = device.size() == 4 && (device.rfind("COM", 0) == 0 || device.rfind("LPT", 0) == 0) &&
                        device[3] >= '0' && device[3] <= '9';
  if (numbered || device == "CON" || device == "PRN" || device == "AUX" || device == "NUL") {
    // Appended, not inserted: GCC 12 at -O3 takes an insert at 0 for an
    // overlapping copy (-Wrestrict).
    std::string prefixed = "_";
    prefixed += stem;
    return prefixed;
  }
  return stem;
}

int tSavedPrograms::Prepare() { return Host.OpenSaveFolder(Folder, Opened); }

bool tSavedPrograms::Save(const tProgramReport& report) {
  if (!report.Unpacked || !report.Error.empty()) return true;
  const std::string stem = SavedName(report);
  // Files that were there before the run are passed over, one try each;
  // a system that says every name is taken is not asked for ever.
  unsigned& n = NextNumber.try_emplace(stem, 1).first->second;
  int error = EEXIST;
  for (unsigned tries = 0; tries < MostTakenInARow; ++tries) {
    const std::string name = n == 1 ? stem + ".prg" : stem + "-" + std::to_string(n) + ".prg";
    error = Opened->WriteNewFile(name, report.Unpacked->Program);
    if (error != EEXIST) break;
    ++n;
  }
  if (error == 0) {
    ++n;
    return true;
  }
  Host.WriteError("kavrocheck: " + checker::ShownText(Location(report)) + ": cannot save the unpacked program in " +
                  checker::ShownText(Folder) + ": " +
                  (error == EEXIST ? std::string("too many files of that name") : os::ErrorText(error)) + "\n");
  return false;
}

}  // namespace kavrocheck
