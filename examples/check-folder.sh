#!/usr/bin/env bash
# Lists the C64 programs below a folder (program files, disk and tape images,
# Lynx, PC64 and cartridge files) that use KAVRO-incompatible calls or
# addresses, with their counts, and those that could not be checked.
#   check-folder.sh [FOLDER]        (default: the current folder)
# Exit status: 0 none found, 1 some found, 2 a file could not be checked.
"${KAVROCHECK:-kavrocheck}" --quiet --only=incompatible "${1:-.}" | grep -E '^(incompatible|error) '
exit "${PIPESTATUS[0]}"
