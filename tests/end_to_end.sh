#!/bin/sh
# Runs the program one way and checks how it ends and what it writes: status
# 0, nothing on standard error, none of its input taken and, where its output
# can be kept, exactly the expected bytes; or, where it runs out of memory, an
# abnormal end before any output.
# Usage: end_to_end.sh PROGRAM EXPECTED_OUTPUT WAY
set -eu
program=$1
expected=$2
way=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
output=$work/output
errors=$work/errors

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

# Unless a way is about standard input, the program gets an empty one, and
# not whatever the test's caller was given: a terminal, say.
status=0
case $way in
plain | out-of-memory) "$program" </dev/null >"$output" 2>"$errors" || status=$? ;;
arguments) "$program" --help -v 42 'two words' '' </dev/null >"$output" 2>"$errors" || status=$? ;;
stdin)
    # Input that the program must leave where it is, for whatever reads the
    # same standard input next.
    printf '9 8 7\n10\n' >"$work/input"
    {
        "$program" >"$output" 2>"$errors" || status=$?
        cat >"$work/input.left"
    } <"$work/input"
    ;;
open-stdin)
    # A standard input that stays open and never delivers anything: a read
    # would wait for ever.
    mkfifo "$work/fifo"
    exec 3<>"$work/fifo"
    timeout 5 "$program" <&3 >"$output" 2>"$errors" || status=$?
    exec 3<&-
    [ "$status" -ne 124 ] || fail "waited for input: still running after 5 s, with a standard input that is open and empty"
    ;;
environment) env -i LC_ALL=de_DE.UTF-8 HOME=/nonexistent "$program" </dev/null >"$output" 2>"$errors" || status=$? ;;
closed-stdout) "$program" </dev/null >&- 2>"$errors" || status=$? ;;
full-stdout) "$program" </dev/null >/dev/full 2>"$errors" || status=$? ;;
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
if [ "$way" = stdin ] && ! cmp -s "$work/input" "$work/input.left"; then
    fail "read its standard input: $(wc -c <"$work/input.left") of its $(wc -c <"$work/input") bytes were left"
fi

case $way in
closed-stdout | full-stdout) exit 0 ;;
esac

if ! cmp -s "$expected" "$output"; then
    # Line by line, with each line's end shown as $, so that a missing or
    # extra space before it can be seen.
    cat -A "$expected" >"$work/expected.shown"
    cat -A "$output" >"$work/output.shown"
    echo "$way: the output differs from $expected ($ marks the end of each line):" >&2
    diff -u --label expected --label actual "$work/expected.shown" "$work/output.shown" >&2
    exit 1
fi
