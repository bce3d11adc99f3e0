#!/bin/sh
# Stands in for a mount command that refuses every password and asks again until its input ends.
while true; do
    printf 'Password: '
    read -r pw || exit 3
    printf 'tried:%s\n' "$pw" >> "$SV_NET_LOG"
done
