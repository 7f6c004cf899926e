#!/usr/bin/env bash
# Installs the build into a temporary prefix, builds the example host against
# it through pkg-config and through find_package, outside the source tree, and
# checks that both convert a stream into the same PCM as the player.
#   install_test.sh SOURCE_DIR BUILD_DIR STREAM [SANITIZERS]
# SANITIZERS: the build's -fsanitize list; the example hosts are built with it too.
set -euo pipefail
source_dir=$1 build_dir=$2 stream=$3 sanitize=${4:-}
host_flags=${sanitize:+-fsanitize=$sanitize}
if [ -n "${VELOPHON_CONFORMANCE_DIR:-}" ]; then stream=$VELOPHON_CONFORMANCE_DIR/reference/$(basename "$stream"); fi
if [ ! -f "$stream" ]; then
    echo "stream absent: $stream (skipped)"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'velophon.pc' | head -1)")/..
test -e "$libdir/libvelophon.so" && test -e "$libdir/liblombrix.so"
test -e "$prefix/include/velophon.h" && test -e "$prefix/include/lombrix.h"
test -x "$prefix/bin/velophon"
test -e "$prefix/share/man/man1/velophon.1"
soname=$(readelf -d "$libdir/libvelophon.so" | sed -n 's/.*SONAME.*\[\(.*\)\].*/\1/p')
[ "$soname" = "libvelophon.so.0" ] || { echo "unexpected SONAME $soname"; exit 1; }

export LD_LIBRARY_PATH=$libdir
# pkg-config
PKG_CONFIG_PATH=$libdir/pkgconfig cc $host_flags -o "$work/with_pkgconfig" "$source_dir/examples/decode_to_wav.c" \
    $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs velophon)
"$work/with_pkgconfig" "$stream" "$work/pkgconfig.wav" >/dev/null
# find_package
cmake -S "$source_dir/tests/packaging/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
    -DEXAMPLE_SOURCE="$source_dir/examples/decode_to_wav.c" -DCMAKE_C_FLAGS="$host_flags" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/decode_to_wav" "$stream" "$work/cmake.wav" >/dev/null
# the installed player
"$prefix/bin/velophon" decode --quiet "$stream" -o "$work/player.wav"

cmp "$work/pkgconfig.wav" "$work/player.wav"
cmp "$work/cmake.wav" "$work/player.wav"
echo "installed tree: pkg-config and find_package hosts match the player"
