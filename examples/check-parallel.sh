#!/usr/bin/env bash
# Checks every C64 program below a folder on all processors at once and
# prints one CSV row per program: file, entry, kind, type, load address,
# size, the five counts, verdict, error, ... (kavrocheck's own order,
# whatever the number of processors).
#   check-parallel.sh [FOLDER]
exec "${KAVROCHECK:-kavrocheck}" --quiet --format=csv --jobs="$(nproc)" "${1:-.}"
