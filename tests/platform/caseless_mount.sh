#!/bin/sh
# Mounts an empty file system that matches names without regard to case,
# for the rename tests (tst_rename: the rename primitive and tarnwick-site),
# or says on standard error why it cannot.
#
#   caseless_mount.sh mount WORKDIR    image in WORKDIR, mounted on WORKDIR/mnt;
#                                      prints the kind of file system
#   caseless_mount.sh umount WORKDIR
#
# Tried in turn: FAT through the kernel and a loop device (package
# dosfstools); exFAT through FUSE on a loop device (packages exfatprogs and
# exfat-fuse), for kernels built without FAT. Needs root.

set -u
cmd=${1:-}
work=${2:-}
[ -n "$cmd" ] && [ -d "$work" ] || { echo "usage: $0 mount|umount WORKDIR" >&2; exit 2; }
img=$work/image
mnt=$work/mnt

have() { command -v "$1" >/dev/null 2>&1; }

case $cmd in
mount)
    if [ "$(id -u)" != 0 ]; then
        echo "not running as root, so no file-system image can be mounted" >&2
        exit 1
    fi
    mkdir -p "$mnt"
    why=""
    if have mkfs.vfat; then
        rm -f "$img"
        truncate -s 32M "$img" && mkfs.vfat "$img" >/dev/null 2>&1 || {
            echo "mkfs.vfat failed" >&2; exit 1; }
        if err=$(mount -t vfat -o loop "$img" "$mnt" 2>&1); then
            echo "vfat (kernel, loop device)"
            exit 0
        fi
        why="vfat through a loop device: $(echo "$err" | head -n 1)"
    else
        why="mkfs.vfat is not installed (package dosfstools)"
    fi
    # fusefat is not tried: renaming a folder there loses the folder's contents.
    if have mkfs.exfat && have mount.exfat-fuse && have losetup; then
        rm -f "$img"
        truncate -s 32M "$img" && mkfs.exfat "$img" >/dev/null 2>&1
        if loop=$(losetup -f --show "$img" 2>/dev/null); then
            if err=$(mount.exfat-fuse "$loop" "$mnt" 2>&1 </dev/null) && mountpoint -q "$mnt"; then
                echo "$loop" >"$work/loop"
                echo "exfat (FUSE, loop device)"
                exit 0
            fi
            losetup -d "$loop"
            why="$why; exfat-fuse: $(echo "$err" | tail -n 1)"
        else
            why="$why; no loop device for exfat"
        fi
    else
        why="$why; exfat-fuse is not installed"
    fi
    echo "no case-insensitive file system can be mounted here ($why)" >&2
    exit 1
    ;;
umount)
    if mountpoint -q "$mnt"; then
        umount "$mnt" 2>/dev/null || fusermount -u "$mnt" 2>/dev/null || umount -l "$mnt"
    fi
    if [ -f "$work/loop" ]; then
        losetup -d "$(cat "$work/loop")" 2>/dev/null
        rm -f "$work/loop"
    fi
    rm -f "$img"
    exit 0
    ;;
*)
    echo "usage: $0 mount|umount WORKDIR" >&2
    exit 2
    ;;
esac
