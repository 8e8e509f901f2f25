#!/usr/bin/env bash
# Runs one fuzz target for a while: fuzz/run.sh TARGET SECONDS [libFuzzer options]
# TARGET: scan, run, a container kind of the kind table (fuzz/run.sh --kinds
# lists them: d64, t64, ...), walk (the whole check of one input, archives
# included), unpack (a program run on the emulated C64) or report (the
# report formats, for names of any bytes).
# New inputs go to a scratch folder; the seed corpus in the repository is
# only read. A finding is written as crash-* / leak-* in the current folder.
set -euo pipefail
target=${1:?scan, run, a container kind (see --kinds), walk, unpack or report}
top=$(cd "$(dirname "$0")/.." && pwd)
build() { (cd "$top" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target "kavroscan_fuzz_$1" >/dev/null); }
containers="$top/build/fuzz/fuzz/kavroscan_fuzz_container"
if [ "$target" = --kinds ]; then
  build container
  KAVRO_FUZZ_KIND=list "$containers"
  exit 0
fi
seconds=${2:-60}
shift 2 || true
binary=$target
case $target in
  scan | run | walk | unpack | report) ;;
  *) binary=container; export KAVRO_FUZZ_KIND=$target ;;
esac
build "$binary"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$top/build/fuzz/fuzz/kavroscan_fuzz_$binary" -max_total_time="$seconds" -print_final_stats=1 \
  -timeout=10 -rss_limit_mb=2048 "$@" "$work" "$top/fuzz/corpus/$target"
