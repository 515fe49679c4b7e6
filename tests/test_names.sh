#!/bin/sh
# Fails when a test's name (with the parameter that ctest shows beside it) is
# longer than MAX characters: table rows are named by what they test, not by
# their data, so that the output of a test run stays readable.
# Usage: test_names.sh BUILD_DIR MAX
set -eu
ctest --test-dir "$1" -N | awk -v max="$2" '
  /^ *Test +#[0-9]+: / {
    name = $0
    sub(/^ *Test +#[0-9]+: /, "", name)
    if (length(name) > max) { print "too long (" length(name) "): " substr(name, 1, 120) "..."; bad = 1 }
    n++
  }
  END { if (n == 0) { print "no tests listed"; exit 1 } exit bad }'
