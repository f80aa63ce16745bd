#!/usr/bin/env bash
# How the Windows build's tests run on Debian: under wine. Now and then wine fails to start a
# program at all, printing nothing (seen in a freshly made prefix, while CTest listed the cases
# before the first test), and one such start stops the whole run. A test program always prints
# before anything else (GoogleTest's first lines, or the reason of a skipped one), so a failure
# with nothing printed means that no test code ran: that start is tried again, up to three times.
# Everything else, a failing test above all, is reported as it happened.
output=$(mktemp)
trap 'rm -f "$output"' EXIT
for attempt in 1 2 3; do
  wine "$@" | tee "$output"
  status=${PIPESTATUS[0]}
  if [ "$status" -eq 0 ] || [ -s "$output" ]; then exit "$status"; fi
  echo "wine did not start $1 (attempt $attempt, exit status $status)" >&2
  sleep 2
done
exit "$status"
