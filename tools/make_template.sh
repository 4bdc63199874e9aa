#!/usr/bin/env bash
# Redraws resources/images/filter_mobile_template.jpg, the neutral pattern that
# the program saves for the user: a baseline JPEG at quality 100 with every
# colour component at full resolution, so that each 8x8 block (one DCT block)
# stays one flat colour. The layout comes from lut/nb_filter.h, so the tool
# compiles against Qt's headers (nothing of Qt is linked). Needs a C++
# compiler, pkg-config, Qt's development headers and cjpeg
# (libjpeg-turbo-progs).
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -O2 -std=c++17 -fPIC -DQT_NO_VERSION_TAGGING $(pkg-config --cflags Qt5Gui) -I"$repo_root" -I"$repo_root/kv_image" \
    "$repo_root/tools/make_template.cpp" -o "$work/make_template"
"$work/make_template" > "$work/template.ppm"
mkdir -p "$repo_root/resources/images"
cjpeg -quality 100 -sample 1x1 -baseline -outfile "$work/template.jpg" "$work/template.ppm"
mv "$work/template.jpg" "$repo_root/resources/images/filter_mobile_template.jpg"
