#!/bin/sh
# Stands in for the desktop's mount command: asks for the user, the domain and the password the
# way gio does and, when the address is smb://srv/data and the password "s3cret", mounts the
# share: the server's folder ($SV_SHARE_DIR) appears under $XDG_RUNTIME_DIR/gvfs. Each call is
# logged in $SV_NET_LOG.
url=""
for a in "$@"; do url="$a"; done
printf 'mount:%s\n' "$url" >> "$SV_NET_LOG"
printf 'User [me]: '
read -r user
printf 'Domain [WORKGROUP]: '
read -r domain
printf 'Password: '
read -r pw
[ "$url" = "smb://srv/data" ] || { echo "gio: $url: Failed to mount"; exit 2; }
[ "$pw" = "s3cret" ] || { echo "gio: $url: Password refused"; exit 2; }
mkdir -p "$XDG_RUNTIME_DIR/gvfs"
ln -s "$SV_SHARE_DIR" "$XDG_RUNTIME_DIR/gvfs/smb-share:server=srv,share=data"
