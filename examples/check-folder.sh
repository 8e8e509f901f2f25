#!/usr/bin/env bash
# Lists the C64 programs below a folder that use KAVRO-incompatible calls or
# addresses, with their counts; names with spaces or odd characters are fine.
#   check-folder.sh [FOLDER]        (default: the current folder)
# Exit status: 0 none found, 1 some found, 2 a file could not be checked.
set -u
folder=${1:-.}
kavroscan=${KAVROSCAN:-kavroscan}
found=0 trouble=0
while IFS= read -r -d '' file; do
  report=$("$kavroscan" "$file" /i)
  status=$?
  if [ "$status" != 0 ]; then
    printf 'cannot check %s (status %s)\n' "$file" "$status" >&2
    trouble=1
    continue
  fi
  # The summary's counts; lines end in CR LF.
  calls=$(printf '%s\n' "$report" | tr -d '\r' | sed -n 's/^Calls: //p')
  addresses=$(printf '%s\n' "$report" | tr -d '\r' | sed -n 's/^Addresses: //p')
  if [ "${calls:-0}" != 0 ] || [ "${addresses:-0}" != 0 ]; then
    printf '%s\t%s calls\t%s addresses\n' "$file" "$calls" "$addresses"
    found=1
  fi
done < <(find "$folder" -type f -iname '*.prg' -print0 | sort -z)
[ "$trouble" = 0 ] || exit 2
[ "$found" = 0 ] || exit 1
exit 0
