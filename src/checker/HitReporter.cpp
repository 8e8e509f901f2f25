/*
 * Folds the check mode into one bit per counter; NotCounted gets no bit in either mode, so Report
 * drops those hits.
 */
#include "checker/HitReporter.h"

namespace checker {

tHitReporter::tHitReporter(tHitSink& sink, tCheckMode mode)
    : Sink(sink),
      ReportedCounters((mode.CheckIncompatible ? (1u << IncompatibleCalls) | (1u << IncompatibleAddresses) : 0u) |
                       (mode.CheckCompatible
                            ? (1u << CompatibleCalls) | (1u << CompatibleAddresses) | (1u << ZeroPageHits)
                            : 0u)) {}

}  // namespace checker
