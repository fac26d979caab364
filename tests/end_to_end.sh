#!/bin/sh
# Runs the program one way and checks how it ends and what it writes: status
# 0, nothing on standard error and, where its output can be kept, exactly the
# expected bytes; or, where it runs out of memory, an abnormal end before any
# output.
# Usage: end_to_end.sh PROGRAM EXPECTED_OUTPUT WAY
set -eu
program=$1
expected=$2
way=$3

output=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$output" "$errors" "$output.shown" "$output.expected"' EXIT

# Ends the test with a message, and with what the program wrote to standard
# error, if anything: a sanitizer's report, say.
fail() {
    echo "$way: $1" >&2
    if [ -s "$errors" ]; then
        echo "standard error had:" >&2
        cat "$errors" >&2
    fi
    exit 1
}

# No core file from the run that is meant to abort.
ulimit -c 0

status=0
case $way in
plain | out-of-memory) "$program" >"$output" 2>"$errors" || status=$? ;;
arguments) "$program" --help -v 42 'two words' '' >"$output" 2>"$errors" || status=$? ;;
stdin) printf '9 8 7\n10\n' | "$program" >"$output" 2>"$errors" || status=$? ;;
environment) env -i LC_ALL=de_DE.UTF-8 HOME=/nonexistent "$program" >"$output" 2>"$errors" || status=$? ;;
closed-stdout) "$program" >&- 2>"$errors" || status=$? ;;
full-stdout) "$program" >/dev/full 2>"$errors" || status=$? ;;
*)
    echo "unknown way: $way" >&2
    exit 2
    ;;
esac

if [ "$way" = out-of-memory ]; then
    # The uncaught std::bad_alloc ends the program through std::terminate,
    # which aborts; nothing may have been written by then.
    [ "$status" -eq 134 ] || fail "exit status $status, expected 134 (SIGABRT)"
    [ ! -s "$output" ] || fail "wrote $(wc -c <"$output") bytes before running out of memory"
    grep -q bad_alloc "$errors" || fail "did not end through std::bad_alloc"
    exit 0
fi

[ "$status" -eq 0 ] || fail "exit status $status, expected 0"
[ ! -s "$errors" ] || fail "wrote to standard error"

case $way in
closed-stdout | full-stdout) exit 0 ;;
esac

if ! cmp -s "$expected" "$output"; then
    # Line by line, with each line's end shown as $, so that a missing or
    # extra space before it can be seen.
    cat -A "$expected" >"$output.expected"
    cat -A "$output" >"$output.shown"
    echo "$way: the output differs from $expected ($ marks the end of each line):" >&2
    diff -u --label expected --label actual "$output.expected" "$output.shown" >&2
    exit 1
fi
