// The report of a run in one of its formats. A writer appends its text to
// a string that the run hands on to standard output.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "checker/HexText.h"
#include "engine/model/ProgramReport.h"

namespace engine {

enum class tFormat : std::uint8_t { Text, Csv, Json };

struct tRunTotals {
  std::uint64_t Programs = 0, Files = 0, Incompatible = 0, Compatible = 0, NoHits = 0, Errors = 0;
  std::array<std::uint64_t, SkipReasons> Skipped{};  // by tSkipReason
};

class tReportWriter {
 public:
  virtual ~tReportWriter() = default;
  virtual void Begin(std::string& out) = 0;
  virtual void Program(const tProgramReport& report, std::string& out) = 0;
  virtual void End(const tRunTotals& totals, std::string& out) = 0;

  // Takes what out holds so far, and empties it, while a program with
  // millions of hits is written: its text is never held whole. Without
  // it, out grows.
  std::function<void(std::string& out)> Drain;

 protected:
  void DrainWhenLarge(std::string& out) const {
    if (Drain && out.size() >= DrainAbove) Drain(out);
  }
  static constexpr std::size_t DrainAbove = std::size_t{64} * 1024;
};

// withColour: the text report's verdicts and incompatible hits in colour.
std::unique_ptr<tReportWriter> MakeReportWriter(tFormat format, bool withHits, bool withColour = false);

// Helpers the formats share.
using checker::OffsetText;  // "$0010", as kavroscan prints it
std::string OperandText(const tHitFacts& facts);  // "$FFB1", or "$BA" for zero page

}  // namespace engine
