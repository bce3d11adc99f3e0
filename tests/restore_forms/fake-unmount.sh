#!/bin/sh
# Stands in for the unmount command: logs its arguments and unmounts the share mounted by
# fake-mount.sh (the server's folder itself stays).
for a in "$@"; do printf 'unmount:%s\n' "$a" >> "$SV_NET_LOG"; done
rm -f "$XDG_RUNTIME_DIR/gvfs/smb-share:server=srv,share=data"
