#!/bin/sh
# How the Windows build's tests run on Debian: under wine. Listing a test program's cases, which
# CTest does for every program before the first test runs, is tried up to three times: now and
# then wine fails to start a program in a freshly made prefix, printing nothing, and one such
# start would stop the whole run. A listing has no effects, so trying again is safe; the tests
# themselves run once.
case " $* " in
  *" --gtest_list_tests "*)
    listing=$(mktemp)
    trap 'rm -f "$listing"' EXIT
    for attempt in 1 2 3; do
      wine "$@" >"$listing" && { cat "$listing"; exit 0; }
      status=$?
      echo "wine could not list the cases of $1 (attempt $attempt, exit status $status)" >&2
      sleep 2
    done
    cat "$listing"
    exit "$status" ;;
esac
exec wine "$@"
