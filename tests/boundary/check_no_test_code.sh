#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shipped shared libraries hold no test machinery. The names looked for
# are the ones the tests use: every function and variable the tests' support
# library defines (the scripted device, the library reset, the fake system
# layer ...), the library's test hooks (the functions platform/test_hooks.h
# declares, and those any header declares under VELOPHON_TEST_HOOKS), and the
# words of the test machinery (the scripted device, the fake system layer).
# Neither the dynamic symbols (nm -D) nor the symbol table (nm) of a shipped
# library may hold one.
#   check_no_test_code.sh SOURCE_DIR SUPPORT_ARCHIVE STATIC_ARCHIVE SHARED_LIBRARY...
set -euo pipefail
source_dir=$1 support_archive=$2 static_archive=$3
shift 3

# Demangled names without their parameter lists.
names_of() { sed -E 's/\(anonymous namespace\)/{anonymous}/g; s/\(.*$//; s/ \[clone .*$//'; }
# The functions declared in declaration lines on standard input.
declared() { grep -oE '^[A-Za-z_][A-Za-z0-9_:<>]* \*?[A-Za-z_][A-Za-z0-9_]*\(' |
    sed -E 's/.*[ *]([A-Za-z_][A-Za-z0-9_]*)\($/\1/'; }

# The hooks, by their own names.
hooks=$( {
    declared <"$source_dir/platform/test_hooks.h"
    for header in $(grep -rl --include='*.h' VELOPHON_TEST_HOOKS "$source_dir"); do
        awk '/^#ifdef VELOPHON_TEST_HOOKS/ {inside = 1; next} /^#endif/ {inside = 0} inside' "$header" | declared
    done
} | sort -u)
# What the support library defines outside its anonymous namespaces.
support=$(nm -C --defined-only "$support_archive" 2>/dev/null | awk '$2 ~ /^[TDBRtdbr]$/' |
    cut -d' ' -f3- | names_of | grep -E '^velophon::' | grep -vF '{anonymous}' | sort -u)
words='Scripted|scripted|FakeSystemLayer|fakeSystemLayer'

# The check only means something if it knows the machinery it looks for.
for expected in velophon::restoreLoadState velophon::platform::installScriptedDevices; do
    grep -qxF "$expected" <<<"$support" || { echo "the support library defines no $expected: the check is blind"; exit 1; }
done
for expected in setClockOffset selectBlockKernel; do
    grep -qxF "$expected" <<<"$hooks" || { echo "the hook $expected was not found in $source_dir: the check is blind"; exit 1; }
done
# The tests' own archive does hold the hooks.
static_names=$(nm -C --defined-only "$static_archive" 2>/dev/null | cut -d' ' -f3- | names_of | sed -E 's/.*:://' | sort -u)
for hook in $hooks; do
    grep -qxF "$hook" <<<"$static_names" || { echo "the tests' static archive lacks the hook $hook"; exit 1; }
done

status=0
for library in "$@"; do
    for table in dynamic symbols; do
        if [ "$table" = dynamic ]; then listing=$(nm -D -C "$library"); else listing=$(nm -C "$library"); fi
        shipped=$(cut -c18- <<<"$listing" | cut -d' ' -f2- | names_of | sort -u)
        found=$( { comm -12 <(echo "$shipped") <(echo "$support");
                   awk -F'::' 'NR == FNR {hook[$0] = 1; next} ($NF in hook)' <(echo "$hooks") <(echo "$shipped");
                   grep -E "$words" <<<"$shipped" || true; } | sort -u)
        if [ -n "$found" ]; then
            echo "$(basename "$library") ($table) holds test machinery:"
            echo "$found" | sed 's/^/  /'
            status=1
        fi
    done
done
[ "$status" = 0 ] && echo "no test machinery in: $(for l in "$@"; do basename "$l"; done | tr '\n' ' ')"
exit "$status"
