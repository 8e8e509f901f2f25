#!/usr/bin/env bash
# Checks the C64 programs inside an archive (zip, 7z, LHA, tar, gz, ...)
# without unpacking it to disk: program files, disk and tape images and
# archives inside it, each program with its counts.
#   check-zip.sh ARCHIVE
# Exit status: 0 none incompatible, 1 some incompatible, 2 an entry could
# not be read or checked.
exec "${KAVROCHECK:-kavrocheck}" --quiet "${1:?usage: check-zip.sh ARCHIVE}"
