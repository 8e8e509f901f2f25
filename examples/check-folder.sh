#!/usr/bin/env bash
# Lists the C64 programs below a folder (program files, disk and tape images,
# Lynx, PC64 and cartridge files) that use KAVRO-incompatible calls or
# addresses, with their counts, and those that could not be checked; the
# summary line counts every program.
#   check-folder.sh [FOLDER]        (default: the current folder)
# Exit status: 0 none found, 1 some found, 2 a file could not be checked.
exec "${KAVROCHECK:-kavrocheck}" --quiet --show=incompatible,error "${1:-.}"
