#!/usr/bin/env bash
# Runs one fuzz target for a while: fuzz/run.sh TARGET SECONDS [libFuzzer options]
# TARGET: scan, run, a container reader (d64 d71 d81 t64 lnx p00 crt g64 x64
# tap c2n zipcode), or walk
# (the whole check of one input, archives included), unpack (a program run on
# the emulated C64) or report (the report formats, for names of any bytes)
# New inputs go to a scratch folder; the seed corpus in the repository is
# only read. A finding is written as crash-* / leak-* in the current folder.
set -euo pipefail
target=${1:?scan, run, d64, d71, d81, t64, lnx, p00, crt, g64, x64, tap, c2n, zipcode, walk, unpack or report}
seconds=${2:-60}
shift 2 || true
top=$(cd "$(dirname "$0")/.." && pwd)
(cd "$top" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target "kavroscan_fuzz_$target" >/dev/null)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$top/build/fuzz/fuzz/kavroscan_fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
  -timeout=10 -rss_limit_mb=2048 "$@" "$work" "$top/fuzz/corpus/$target"
