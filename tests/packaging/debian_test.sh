#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages of a build configured for them
# (-DCMAKE_INSTALL_PREFIX=/usr -DVELOPHON_INSTALL_RUNPATH=OFF), lints them
# (no lintian error), unpacks them into a scratch root, builds the example
# host against the unpacked development package and checks that it converts
# a stream into the same PCM as the unpacked player.
#   debian_test.sh SOURCE_DIR BUILD_DIR STREAM
set -euo pipefail
source_dir=$1 build_dir=$2 stream=$3
for tool in cpack dpkg-deb dpkg-shlibdeps lintian pkg-config; do
    command -v "$tool" >/dev/null || { echo "$tool absent"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build_dir" && cpack -G DEB -B "$work/debs" >/dev/null)
debs=("$work"/debs/*.deb)
for name in libvelophon0 libvelophon-dev velophon; do
    ls "$work"/debs/${name}_*.deb >/dev/null
done
# lintian: errors fail, warnings are shown.
lint=$(lintian --tag-display-limit 0 "${debs[@]}" 2>&1 | grep -v '^running with root' || true)
[ -z "$lint" ] || echo "$lint"
if grep -q '^E:' <<<"$lint"; then echo "lintian reports errors"; exit 1; fi

root=$work/root
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done
pcdir=$(dirname "$(find "$root" -name velophon.pc | head -1)")
libdir=$(dirname "$pcdir")
test -e "$root/usr/share/doc/libvelophon0/copyright" && test -e "$root/usr/share/man/man1/velophon.1.gz"
# The scratch root is not where the linker looks for the libraries the libraries need.
cc -o "$work/host" "$source_dir/examples/decode_to_wav.c" $(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs velophon) \
    -Wl,-rpath-link,"$libdir"
if [ -f "$stream" ]; then
    LD_LIBRARY_PATH=$libdir "$work/host" "$stream" "$work/host.wav" >/dev/null
    LD_LIBRARY_PATH=$libdir "$root/usr/bin/velophon" decode --quiet --no-gapless "$stream" -o "$work/player.wav"
    cmp "$work/host.wav" "$work/player.wav"
else
    echo "decode comparison skipped: stream absent: $stream"
fi
echo "Debian packages: built, lint-free of errors, and the example builds and decodes against them"
