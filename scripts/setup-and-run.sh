#!/bin/sh
# Installs what is missing (Debian 12), builds Tarnwick in build/ and starts
# it. Every argument is handed on: with a file name it runs in command-line
# mode, e.g.  scripts/setup-and-run.sh MYFILE.EXT
# Run it as yourself (it asks sudo for the package installation only) or as
# root.
. "$(dirname "$0")/setup-common.sh"

if [ -z "${TW_SETUP_DONE:-}" ]; then
    tw_install_packages || exit 1
fi
tw_drop_root "$@"
tw_build || { tw_say "the build failed"; exit 1; }
exec "$TW_BUILD/tarnwick" "$@"
