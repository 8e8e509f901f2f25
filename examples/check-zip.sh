#!/usr/bin/env bash
# Checks the C64 programs inside a zip archive without unpacking it to disk:
# each entry is fed to kavroscan through a pipe.
#   check-zip.sh ARCHIVE [ENTRY...]   (default: every entry ending in .prg)
# Exit status: 0 all checked, 2 an entry could not be read or checked.
set -u
archive=${1:?usage: check-zip.sh ARCHIVE [ENTRY...]}
shift
kavroscan=${KAVROSCAN:-kavroscan}
entries=("$@")
if [ "${#entries[@]}" = 0 ]; then
  while IFS= read -r entry; do
    case $entry in *.prg | *.PRG) entries+=("$entry") ;; esac
  done < <(unzip -Z1 -- "$archive")
fi
trouble=0
for entry in "${entries[@]}"; do
  # unzip takes entry names as patterns: protect the wildcard characters.
  pattern=$(printf '%s' "$entry" | sed 's/[][*?\\]/\\&/g')
  printf '== %s\n' "$entry"
  unzip -p -- "$archive" "$pattern" | "$kavroscan" /dev/stdin
  statuses=("${PIPESTATUS[@]}")
  if [ "${statuses[0]}" != 0 ] || [ "${statuses[1]}" != 0 ]; then
    printf 'cannot check %s (unzip %s, kavroscan %s)\n' "$entry" "${statuses[0]}" "${statuses[1]}" >&2
    trouble=1
  fi
done
[ "$trouble" = 0 ] || exit 2
