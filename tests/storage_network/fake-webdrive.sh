#!/bin/sh
# Stands in for WebDrive: records its arguments (one call per line, "|" before each argument)
# and ends with the code in $SV_WD_CODE for a mount, 0 for an unmount.
line=""
for a in "$@"; do line="$line|$a"; done
printf '%s\n' "$line" >> "$SV_WD_LOG"
case "$2" in /d) exit 0;; esac
exit "${SV_WD_CODE:-0}"
