#!/usr/bin/env bash
# Checks every C64 program below a folder on all processors at once and
# prints one line per file: name, incompatible calls, incompatible addresses,
# compatible calls, compatible addresses, zero-page addresses (tab-separated;
# the order of the lines follows whichever check ends first).
#   check-parallel.sh [FOLDER]
# A file that cannot be checked gets "error" and its exit status instead.
set -u
folder=${1:-.}
export KAVROSCAN=${KAVROSCAN:-kavroscan}
find "$folder" -type f -iname '*.prg' -print0 |
  xargs -0 -r -n 1 -P "$(nproc)" sh -c '
    report=$("$KAVROSCAN" "$1" | tr -d "\r") || { printf "%s\terror\t%s\n" "$1" "$?"; exit 0; }
    counts=$(printf "%s\n" "$report" | sed -n "s/^[A-Za-z]*\( addresses\)\{0,1\}: //p" | tr "\n" "\t")
    printf "%s\t%s\n" "$1" "${counts%	}"
  ' check
