#!/bin/sh
# Stands in for WebDrive: "/s:<site> ... /d:<letter>" mounts the FTP site (its folder
# $SV_FTP_SITE appears at $SV_FTP_DRIVE, the folder the job's drive letter maps to);
# "<letter>: /d" unmounts it. Each call is logged in $SV_NET_LOG, its first argument only (the
# others may hold the site's password).
printf 'webdrive:%s\n' "$1" >> "$SV_NET_LOG"
case "$2" in /d) rm -f "$SV_FTP_DRIVE"; exit 0;; esac
ln -s "$SV_FTP_SITE" "$SV_FTP_DRIVE"
