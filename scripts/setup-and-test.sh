#!/bin/sh
# Installs what is missing (Debian 12), builds Tarnwick in build/ and runs
# every test. Exit status 0 only when all tests pass.
# Run it as yourself (it asks sudo for the package installation only) or as
# root.
. "$(dirname "$0")/setup-common.sh"

if [ -z "${TW_SETUP_DONE:-}" ]; then
    tw_install_packages || exit 1
fi
tw_drop_root "$@"
tw_build || { tw_say "the build failed"; exit 1; }
cd "$TW_BUILD" && exec ctest --output-on-failure "$@"
