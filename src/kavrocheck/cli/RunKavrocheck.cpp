/*
 * Parses the arguments, answers help and usage requests at once, and otherwise turns the paths
 * into work items and has them checked on several jobs. Reports come back to one callback, which
 * counts them, hands the shown ones to the report writer, saves unpacked programs and names errors
 * on standard error. Report text gathers in a buffer that is flushed in pieces, and the first
 * write error is kept and decides the exit status. The progress line shares standard error with
 * the messages, so it is wiped before each message written during the checks.
 */
#include "kavrocheck/cli/RunKavrocheck.h"

#include <cerrno>
#include <cstdio>

#include "checker/ShownText.h"
#include "kavrocheck/CheckRun.h"
#include "kavrocheck/Walk.h"
#include "kavrocheck/cli/Options.h"
#include "kavrocheck/cli/SavedPrograms.h"
#include "engine/reports/ReportWriter.h"

namespace kavrocheck {

using os::ErrorText;
using os::tHost;
using checker::ShownText;

namespace {

constexpr std::size_t FlushAbove = std::size_t{64} * 1024;
constexpr auto ProgressAfter = std::chrono::seconds(1);
constexpr auto RedrawEvery = std::chrono::milliseconds(200);

// The progress line on a terminal's standard error, redrawn in place and
// wiped before any other text goes there.
class tProgressLine {
 public:
  tProgressLine(tHost& host, bool enabled) : Host(host), Enabled(enabled) {}

  // The first draw waits for one second of run time, which also keeps the divisions below away
  // from zero. After a draw at 1.0 s, a call at 1.1 s is dropped and one at 1.2 s draws again.
  void Show(const tProgress& progress) {
    if (!Enabled || progress.Elapsed < ProgressAfter) return;
    // A few redraws a second: a line per file would flood a slow terminal.
    if (Shown && progress.Elapsed - LastShown < RedrawEvery) return;
    LastShown = progress.Elapsed;
    // Programs and files a second: bytes a second say little while
    // programs are being emulated.
    const double seconds = std::chrono::duration<double>(progress.Elapsed).count();
    char line[200];
    std::snprintf(line, sizeof line, "\rkavrocheck: %llu of %llu files, %llu programs (%.0f programs/s, %.0f files/s) ",
                  static_cast<unsigned long long>(progress.FilesDone), static_cast<unsigned long long>(progress.FilesTotal),
                  static_cast<unsigned long long>(progress.Programs), static_cast<double>(progress.Programs) / seconds,
                  static_cast<double>(progress.FilesDone) / seconds);
    Host.WriteError(line);
    Shown = true;
  }
  // Writes nothing unless a line is on the screen, so a disabled progress line never puts an
  // escape sequence into redirected output. With Shown cleared, the next Show may draw without
  // waiting for RedrawEvery.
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

// Colour on a terminal, unless NO_COLOR is set to something (no-color.org).
bool WantsColour(tColor color, tHost& host) {
  switch (color) {
    case tColor::Always: return true;
    case tColor::Never: return false;
    case tColor::Auto: break;
  }
  // Only Auto gets here: Always colours even when NO_COLOR is set or the output is a file. A
  // NO_COLOR that is set but empty counts as not set.
  const std::optional<std::string> noColour = host.Environment("NO_COLOR");
  return host.OutputIsTerminal() && (!noColour || noColour->empty());
}

std::string Joined(const std::vector<std::string>& paths) {
  std::string joined;
  for (const std::string& path : paths) {
    if (!joined.empty()) joined += ", ";
    joined += path;
  }
  return joined;
}

// report.Skipped must be set, since it is dereferenced unchecked; the caller tests it first.
void CountSkipped(const tProgramReport& report, bool list, tRunTotals& totals, tProgressLine& progress,
                  tHost& host) {
  const tSkipReason why = *report.Skipped;
  // Zero entries means the file itself was skipped, which counts as one. The total is raised
  // before the early return, so skips that are not listed are still counted.
  const std::uint64_t files = report.SkippedEntries > 0 ? report.SkippedEntries : 1;
  totals.Skipped[static_cast<std::size_t>(why)] += files;
  if (!list && !NamedWhenSkipped(why)) return;
  progress.Wipe();
  const std::string what = report.SkippedEntries > 0 ? Location(report) + ": skipped " + std::to_string(files) +
                                                           (files == 1 ? " entry: " : " entries: ")
                                                     : report.File + ": skipped: ";
  host.WriteError("kavrocheck: " + ShownText(what + std::string(TextsOf(why).Listed)) + "\n");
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
  // Comes before the test for missing paths, so that help and version work without any.
  if (options.Help || options.Version) {
    int error = host.WriteOutput(options.Help ? std::string_view(HelpText()) : VersionText);
    if (error == 0) error = host.CloseOutput();
    if (error == 0) return ExitClean;
    host.WriteError("kavrocheck: cannot write to standard output: " + ErrorText(error) + "\n");
    return ExitTrouble;
  }
  if (options.Paths.empty()) {
    host.WriteError(UsageText);
    return ExitTrouble;
  }

  // Stays empty when nothing is to be saved. The folder is prepared before any path is walked, so
  // an unusable one ends the run before work is spent on it.
  std::optional<tSavedPrograms> saved;
  if (!options.SaveUnpacked.empty()) {
    saved.emplace(host, options.SaveUnpacked);
    if (const int error = saved->Prepare(); error != 0) {
      host.WriteError("kavrocheck: cannot save in the folder " + ShownText(options.SaveUnpacked) + ": " +
                      (error == ELOOP ? std::string("a symbolic link, which is not followed") : ErrorText(error)) +
                      "\n");
      return ExitTrouble;
    }
  }
  bool saveFailed = false;

  const std::vector<tWorkItem> items = CollectWork(host, options.Paths);
  const std::unique_ptr<tReportWriter> writer =
      MakeReportWriter(options.Format, options.Check.KeepHits, WantsColour(options.Color, host));
  tProgressLine progress(host, !options.Quiet && host.ErrorIsTerminal());
  tRunTotals totals;
  std::string out;
  int writeError = 0;
  // Once a write has failed, writeError stays set: later text is dropped unwritten and each call
  // returns false. Clearing out in either case keeps the buffer from growing.
  auto flush = [&] {
    if (writeError == 0 && !out.empty()) writeError = host.WriteOutput(out);
    out.clear();
    return writeError == 0;
  };

  // Shares writeError with flush, so a failure here also makes the next flush return false and
  // later stops the ending from being written.
  writer->Drain = [&](std::string& text) {
    if (writeError == 0) writeError = host.WriteOutput(text);
    text.clear();
  };
  writer->Begin(out);
  // The callbacks change totals, out and the progress line without a lock, so no two of them may
  // run at the same time.
  CheckInOrder(
      host, items, options.Check, options.Jobs != 0 ? options.Jobs : host.AvailableProcessors(),
      [&](std::vector<tProgramReport>&& reports) {
        // A walked file skipped is no file checked; entries skipped inside
        // an archive are counted with the files.
        if (reports.size() != 1 || !reports.front().Skipped || reports.front().SkippedEntries > 0) ++totals.Files;
        for (const tProgramReport& report : reports) {
          if (report.Skipped) {
            CountSkipped(report, options.ListSkipped, totals, progress, host);
            continue;
          }
          CountInto(totals, report);
          // The filter applies to the printed row alone: a program left out here has already been
          // counted, and is still saved and has its error named below.
          if (options.Show.Shows(report)) writer->Program(report, out);
          // Within a file too: a file of 100,000 rows of long names would
          // otherwise be all of its report in memory at once.
          if (out.size() >= FlushAbove && !flush()) return false;
          // A failed save does not stop the run; it is remembered and turns the exit status into
          // ExitTrouble at the end.
          if (saved && !saved->Save(report)) saveFailed = true;
          if (!report.Error.empty()) {
            progress.Wipe();
            host.WriteError("kavrocheck: " + ShownText(Location(report) + ": " + report.Error) + "\n");
          }
        }
        // Below 65,536 bytes the text stays in out for the next file's reports; the last of it
        // goes out with the flush after End.
        return out.size() < FlushAbove || flush();
      },
      [&](const tProgress& now) { progress.Show(now); });
  progress.Wipe();
  if (writeError == 0) {
    writer->End(totals, out);
    flush();
  }
  // What the system could write only at the end fails the report too.
  if (writeError == 0) writeError = host.CloseOutput();
  // An empty folder is no error, but it must not read as one all fine.
  if (totals.Programs == 0) host.WriteError("kavrocheck: no C64 programs found in " + ShownText(Joined(options.Paths)) + "\n");
  if (writeError != 0) {
    host.WriteError("kavrocheck: cannot write the report: " + ErrorText(writeError) + "\n");
    return ExitTrouble;
  }
  // Trouble outranks incompatibility: three incompatible programs and one error give 2, not 1.
  if (totals.Errors > 0 || saveFailed) return ExitTrouble;
  return totals.Incompatible > 0 ? ExitIncompatible : ExitClean;
}

}  // namespace kavrocheck
