#include "kavrocheck/cli/RunKavrocheck.h"

#include <cstdio>
#include <limits>

#include "checker/ShownText.h"
#include "kavrocheck/CheckRun.h"
#include "kavrocheck/Walk.h"
#include "kavrocheck/cli/Options.h"
#include "engine/reports/ReportWriter.h"

namespace kavrocheck {

using os::ErrorText;
using os::tHost;
using scan::ShownText;

namespace {

constexpr std::size_t FlushAbove = std::size_t{64} * 1024;
constexpr auto ProgressAfter = std::chrono::seconds(1);
constexpr auto RedrawEvery = std::chrono::milliseconds(200);

// The progress line on a terminal's standard error, redrawn in place and
// wiped before any other text goes there.
class tProgressLine {
 public:
  tProgressLine(tHost& host, bool enabled) : Host(host), Enabled(enabled) {}

  void Show(const tProgress& progress) {
    if (!Enabled || progress.Elapsed < ProgressAfter) return;
    // A few redraws a second: a line per file would flood a slow terminal.
    if (Shown && progress.Elapsed - LastShown < RedrawEvery) return;
    LastShown = progress.Elapsed;
    const double seconds = std::chrono::duration<double>(progress.Elapsed).count();
    char line[160];
    std::snprintf(line, sizeof line, "\rkavrocheck: %llu of %llu files, %llu programs, %.1f MB/s ",
                  static_cast<unsigned long long>(progress.FilesDone), static_cast<unsigned long long>(progress.FilesTotal),
                  static_cast<unsigned long long>(progress.Programs), static_cast<double>(progress.Bytes) / seconds / 1e6);
    Host.WriteError(line);
    Shown = true;
  }
  void Wipe() {
    if (Shown) Host.WriteError("\r\033[K");
    Shown = false;
  }

 private:
  tHost& Host;
  bool Enabled;
  bool Shown = false;
  std::chrono::steady_clock::duration LastShown{};
};

tCheckOptions CheckOptionsOf(const tOptions& options) {
  tCheckOptions check{options.Mode, options.Hits, options.Unpack, options.UnpackCycles};
  // 64 programs' budgets, unless that is more than a number can hold.
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max() / tCheckOptions::TotalUnpackRuns;
  check.TotalUnpackCycles = options.TotalUnpackCycles.value_or(
      std::min(options.UnpackCycles, most) * tCheckOptions::TotalUnpackRuns);
  return check;
}

void CountInto(tRunTotals& totals, const tProgramReport& report) {
  ++totals.Programs;
  switch (VerdictOf(report)) {
    case tVerdict::Incompatible: ++totals.Incompatible; break;
    case tVerdict::Compatible: ++totals.Compatible; break;
    case tVerdict::None: ++totals.NoHits; break;
    case tVerdict::Error: ++totals.Errors; break;
  }
}

}  // namespace

int RunKavrocheck(const std::vector<std::string>& arguments, tHost& host) {
  const tParsedOptions parsed = ParseOptions(arguments);
  if (!parsed.Error.empty()) {
    host.WriteError("kavrocheck: " + ShownText(parsed.Error) + "\n");
    return ExitTrouble;
  }
  const tOptions& options = parsed.Options;
  if (options.Help || options.Version) {
    return host.WriteOutput(options.Help ? HelpText : VersionText) == 0 ? ExitClean : ExitTrouble;
  }
  if (options.Paths.empty()) {
    host.WriteError(UsageText);
    return ExitTrouble;
  }

  const std::vector<tWorkItem> items = CollectWork(host, options.Paths);
  const std::unique_ptr<tReportWriter> writer = MakeReportWriter(options.Format, options.Hits);
  tProgressLine progress(host, !options.Quiet && host.ErrorIsTerminal());
  tRunTotals totals;
  std::string out;
  int writeError = 0;
  auto flush = [&] {
    if (writeError == 0 && !out.empty()) writeError = host.WriteOutput(out);
    out.clear();
    return writeError == 0;
  };

  writer->Drain = [&](std::string& text) {
    if (writeError == 0) writeError = host.WriteOutput(text);
    text.clear();
  };
  writer->Begin(out);
  CheckInOrder(
      host, items, CheckOptionsOf(options), options.Jobs != 0 ? options.Jobs : host.AvailableProcessors(),
      [&](std::vector<tProgramReport>&& reports) {
        if (reports.size() == 1 && !reports.front().Skipped.empty()) {
          progress.Wipe();
          host.WriteError("kavrocheck: " + ShownText(reports.front().File + ": skipped: " + reports.front().Skipped) +
                          "\n");
          return true;
        }
        ++totals.Files;
        for (const tProgramReport& report : reports) {
          CountInto(totals, report);
          writer->Program(report, out);
          if (!report.Error.empty()) {
            progress.Wipe();
            host.WriteError("kavrocheck: " + ShownText(Location(report) + ": " + report.Error) + "\n");
          }
        }
        return out.size() < FlushAbove || flush();
      },
      [&](const tProgress& now) { progress.Show(now); });
  progress.Wipe();
  if (writeError == 0) {
    writer->End(totals, out);
    flush();
  }
  if (writeError != 0) {
    host.WriteError("kavrocheck: cannot write the report: " + ErrorText(writeError) + "\n");
    return ExitTrouble;
  }
  if (totals.Errors > 0) return ExitTrouble;
  return totals.Incompatible > 0 ? ExitIncompatible : ExitClean;
}

}  // namespace kavrocheck
