# Shared by setup-and-run.sh and setup-and-test.sh (sourced, not run):
# installs the Debian 12 packages that are missing and builds the program in
# build/ at the top of the source tree.

TW_ROOT=$(cd "$(dirname "$0")/.." && pwd)
TW_BUILD=$TW_ROOT/build

# Everything the build, the program and its tests need on Debian 12.
TW_PACKAGES="build-essential cmake pkg-config qt6-base-dev libgl-dev
  libcanberra-dev libcanberra-pulse sound-theme-freedesktop fonts-liberation
  xvfb xauth xdotool dosfstools exfatprogs exfat-fuse mmv rename
  libgumbo-dev libssl-dev libxxhash-dev"

tw_say() { echo "tarnwick setup: $*" >&2; }

tw_install_packages() {
    missing=""
    for p in $TW_PACKAGES; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $p"
        fi
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" = 0 ]; then
        as_root=""
    elif command -v sudo >/dev/null 2>&1; then
        as_root="sudo"
    else
        tw_say "these packages are missing and installing them needs root (or sudo):$missing"
        return 1
    fi
    tw_say "installing:$missing"
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q || return 1
    # shellcheck disable=SC2086
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing || return 1
}

# When started through sudo by a person, build and run as that person, so
# that build/ and renamed files keep their owner and the program can reach
# the desktop. Call with the script's own arguments; returns only when no
# switch is needed.
tw_drop_root() {
    if [ "$(id -u)" = 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
        exec runuser -u "$SUDO_USER" -- env TW_SETUP_DONE=1 "$0" "$@"
    fi
}

tw_build() {
    cmake -S "$TW_ROOT" -B "$TW_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || return 1
    cmake --build "$TW_BUILD" -j "$(nproc)" || return 1
}
