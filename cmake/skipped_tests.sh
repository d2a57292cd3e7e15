#!/bin/sh
# Lists the tests of the last ctest run that were skipped, each with the reason it gave
# (GoogleTest's GTEST_SKIP message), from ctest's log: the summary itself shows only "Skipped".
# Prints nothing when no test was skipped; never fails the caller.
log="${1:-Testing/Temporary/LastTest.log}"
[ -r "$log" ] || exit 0
awk '
  function flush() {
    if (name != "" && skipped) {
      if (count == 0) print "\nSkipped tests and their reasons:"
      count++
      printf "  %s: %s\n", name, (reason == "" ? "(no reason given)" : reason)
    }
    name = ""; skipped = 0; reason = ""; in_reason = 0
  }
  / Testing: / && $1 ~ /^[0-9]+\/[0-9]+$/ { flush(); name = $0; sub(/^[^ ]+ Testing: /, "", name); next }
  in_reason && /^\[  SKIPPED \]/ { in_reason = 0 }
  in_reason { reason = (reason == "" ? $0 : reason " " $0); next }
  /: Skipped$/ { in_reason = 1; skipped = 1; next }
  /^\[  SKIPPED \]/ { skipped = 1 }
  END { flush() }
' "$log"
exit 0
