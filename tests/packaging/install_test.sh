#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix, builds the example host against
# it through pkg-config and through find_package, outside the source tree, and
# checks that both convert a stream into the same PCM as the player. The
# installed programs run with a clean environment (no LD_LIBRARY_PATH: their
# RUNPATH finds the libraries), and a host that defines sysReadStream itself
# still decodes through the system layer's own.
#   install_test.sh SOURCE_DIR BUILD_DIR STREAM [SANITIZERS]
# SANITIZERS: the build's -fsanitize list; the example hosts are built with it too.
set -euo pipefail
source_dir=$1 build_dir=$2 stream=$3 sanitize=${4:-}
host_flags=${sanitize:+-fsanitize=$sanitize}
if [ -n "${VELOPHON_CONFORMANCE_DIR:-}" ]; then stream=$VELOPHON_CONFORMANCE_DIR/reference/$(basename "$stream"); fi
# Without the stream there is nothing to compare: exit 77, which ctest reports as skipped.
if [ ! -f "$stream" ]; then
    echo "skipped: conformance stream absent: $stream (VELOPHON_CONFORMANCE_DIR names the set)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'velophon.pc' | head -1)")/..
test -e "$libdir/libvelophon.so" && test -e "$libdir/liblombrix.so"
test -e "$prefix/include/velophon.h" && test -e "$prefix/include/lombrix.h" && test -e "$prefix/include/lombrix_stream.h"
test -x "$prefix/bin/velophon"
test -e "$prefix/share/man/man1/velophon.1"
soname=$(readelf -d "$libdir/libvelophon.so" | sed -n 's/.*SONAME.*\[\(.*\)\].*/\1/p')
[ "$soname" = "libvelophon.so.0" ] || { echo "unexpected SONAME $soname"; exit 1; }

# Only what a user's shell would have: the tree must run as installed.
clean() { env -i PATH=/usr/bin:/bin "$@"; }
readelf -d "$prefix/bin/velophon" | grep -q 'RUNPATH.*\$ORIGIN/\.\./' || { echo "player without RUNPATH"; exit 1; }
readelf -d "$libdir/libvelophon.so" | grep -q 'RUNPATH.*\$ORIGIN' || { echo "libvelophon without RUNPATH"; exit 1; }
# pkg-config (the host gets the libraries' directory as its own RUNPATH, as a packager would set it)
pc_flags=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs velophon)
PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --print-requires-private velophon | grep -q lombrix
PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --libs --static velophon | grep -q -- '-lstdc++'
# pkg-config
cc $host_flags -o "$work/with_pkgconfig" "$source_dir/examples/decode_to_wav.c" $pc_flags -Wl,-rpath,"$libdir"
clean "$work/with_pkgconfig" "$stream" "$work/pkgconfig.wav" >/dev/null
cc $host_flags -o "$work/interposing" "$source_dir/examples/decode_to_wav.c" \
    "$source_dir/tests/packaging/interposing_host.c" $pc_flags -Wl,-rpath,"$libdir"
clean "$work/interposing" "$stream" "$work/interposing.wav" >/dev/null
# a C host of the system layer's stream objects alone, through its own pkg-config file
lombrix_flags=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs lombrix)
cc $host_flags -std=c99 -Wall -Wextra -Werror -o "$work/stream_objects" \
    "$source_dir/tests/packaging/stream_object_host.c" $lombrix_flags -Wl,-rpath,"$libdir"
clean "$work/stream_objects" "$stream" | grep -q '^[1-9][0-9]* bytes, [1-9][0-9]* ms$'
# find_package
cmake -S "$source_dir/tests/packaging/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
    -DEXAMPLE_SOURCE="$source_dir/examples/decode_to_wav.c" -DCMAKE_C_FLAGS="$host_flags" >/dev/null
cmake --build "$work/consumer" >/dev/null
clean "$work/consumer/decode_to_wav" "$stream" "$work/cmake.wav" >/dev/null
# the installed player
clean "$prefix/bin/velophon" decode --quiet --no-gapless "$stream" -o "$work/player.wav"

cmp "$work/pkgconfig.wav" "$work/player.wav"
cmp "$work/cmake.wav" "$work/player.wav"
cmp "$work/interposing.wav" "$work/player.wav"
echo "installed tree: pkg-config, find_package and interposing hosts match the player, a C host reads stream objects, all without LD_LIBRARY_PATH"
