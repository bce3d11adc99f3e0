#!/bin/sh
# Stands in for the desktop's mount command: records its arguments, asks for the user, the
# domain and the password the way gio does, records the answers, and mounts \\srv\data (a folder
# under the gvfs folder: $XDG_RUNTIME_DIR/gvfs, without a runtime folder the cache's) when the
# password is "s3cret".
for a in "$@"; do printf 'arg:%s\n' "$a" >> "$SV_NET_LOG"; done
url=""
for a in "$@"; do url="$a"; done
# Servers and shares are names without case, as on the network.
url=$(printf '%s' "$url" | tr A-Z a-z)
printf 'Authentication Required\nEnter user and password for share\n'
printf 'User [me]: '
read -r user
printf 'Domain [WORKGROUP]: '
read -r domain
printf 'Password: '
read -r pw
printf 'answers:%s|%s|%s\n' "$user" "$domain" "$pw" >> "$SV_NET_LOG"
[ "$url" = "smb://srv/data" ] || { echo "gio: $url: Failed to mount"; exit 2; }
[ "$pw" = "s3cret" ] || { echo "gio: $url: Password refused"; exit 2; }
mkdir -p "${XDG_RUNTIME_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}}/gvfs/smb-share:server=srv,share=data"
