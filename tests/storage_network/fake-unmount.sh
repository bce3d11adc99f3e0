#!/bin/sh
# Stands in for the unmount command: records its arguments and removes the mounted share.
for a in "$@"; do printf 'unmount:%s\n' "$a" >> "$SV_NET_LOG"; done
rm -rf "${XDG_RUNTIME_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}}/gvfs/smb-share:server=srv,share=data"
