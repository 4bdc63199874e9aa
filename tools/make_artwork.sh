#!/usr/bin/env bash
# Redraws every committed image of the toolkit and the product and copies the
# embedded font. Output is deterministic on one machine: rerunning leaves git
# clean. On another processor an edge pixel may come out a rounding step
# apart, which scripts/check_generated allows.
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
cmake -S "$repo_root/tools/artwork" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" | grep -v "^\[" || true
font_dir=/usr/share/fonts/truetype/freefont
QT_QPA_PLATFORM=offscreen "$build/make_artwork" \
    "$repo_root/kv_toolkit/kv/resources" "$repo_root/resources" "$font_dir"
cp "$font_dir/FreeSans.ttf" "$repo_root/resources/images/FreeSans.ttf"
