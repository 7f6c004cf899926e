#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual page renders without warnings and lists the same commands and
# options as the player's --help.
#   manual_test.sh MANUAL PLAYER
set -euo pipefail
manual=$1 player=$2
# Without groff the page cannot be rendered: exit 77, which ctest reports as skipped.
if ! command -v groff >/dev/null; then
    echo "skipped: groff absent (Debian's groff renders the manual)"
    exit 77
fi
warnings=$(groff -ww -man -Tutf8 "$manual" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "groff warnings: $warnings"; exit 1; }
rendered=$(groff -man -Tutf8 "$manual" 2>/dev/null | sed 's/.\x08//g')
help=$("$player" --help)
words() { grep -oE -- '--[a-z][a-z-]+|(^| )-o( |$)|\b(play|decode|info|bench)\b' | tr -d ' ' | sort -u; }
diff <(echo "$help" | words) <(echo "$rendered" | words)
echo "manual and --help agree"
