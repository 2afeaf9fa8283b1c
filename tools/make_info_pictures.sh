#!/bin/sh
# Builds tools/make_info_pictures.cpp against the system's Qt 6 and writes the
# help window's and About box's pictures into assets/.
#
#   sh tools/make_info_pictures.sh [assets folder]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../assets}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2046
c++ -std=c++20 -fPIC -O1 -o "$work/make_info_pictures" "$here/make_info_pictures.cpp" \
    $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$work/make_info_pictures" "$out"
