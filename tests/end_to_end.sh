#!/bin/sh
# Runs the program one way and checks how it ends and what it writes: status
# 0, nothing on standard error, none of its input taken and, where its output
# can be kept, exactly the expected bytes; or, where it runs out of memory, an
# abnormal end before any output; or, under valgrind's memcheck, no memory
# error and no byte left allocated.
# Usage: end_to_end.sh PROGRAM EXPECTED_OUTPUT WAY [VALGRIND]
set -eu
program=$1
expected=$2
way=$3
valgrind=${4:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
output=$work/output
errors=$work/errors

# A file as a failure shows it: whole where it is short; otherwise its
# first 20 lines and its last 3, with how many bytes were left out between.
excerpt() {
    size=$(wc -c <"$1")
    head -n 20 "$1" | head -c 2000 >"$work/head"
    tail -n 3 "$1" | tail -c 300 >"$work/tail"
    shown=$(($(wc -c <"$work/head") + $(wc -c <"$work/tail")))
    if [ "$shown" -ge "$size" ]; then
        cat "$1"
    else
        cat "$work/head"
        [ "$(tail -c 1 "$work/head" | od -An -c | tr -d ' ')" = '\n' ] || echo
        echo "[... $((size - shown)) of its $size bytes left out ...]"
        cat "$work/tail"
    fi
}

# Ends the test with a message, and with what the program wrote to standard
# error, if anything: a sanitizer's report, say.
fail() {
    echo "$way: $1" >&2
    if [ -s "$errors" ]; then
        echo "standard error had:" >&2
        excerpt "$errors" >&2
    fi
    exit 1
}

# No core file from the run that is meant to abort, and no file of more than
# 1 MiB (2048 blocks of 512 bytes), which a program that writes without end
# would otherwise fill this test's disk with.
ulimit -c 0
ulimit -f 2048
# Every run has a limit of its own, well under ctest's, so that a program
# that does not end is named as such, and this script still cleans up.
limit=5
limited() {
    timeout -k 1 "$limit" "$@"
}

# Under ctest, once a test of the run has met code that did not end in
# time, the later ones are skipped, as the unit tests are: the mark names
# the run by its ctest process, the parent of each test's process, and the
# start of that process (the 22nd field of its stat), then the test. The
# test that the mark names runs again, as a retry asks.
mark=${WATCH_HANG_MARK:-}
this_run="$PPID:$(sed 's/.*) //' "/proc/$PPID/stat" | cut -d ' ' -f 20)"
name=end_to_end.$way
[ "$way" != memcheck ] || name=memcheck
if [ -s "$mark" ] && read -r run test <"$mark" && [ "$run" = "$this_run" ] &&
    [ "$test" != "$name" ]; then
    echo "not run: $test, earlier in this run, met code that did not end in time"
    exit 77
fi

# Unless a way is about standard input, the program gets an empty one, and
# not whatever the test's caller was given: a terminal, say.
status=0
case $way in
plain | out-of-memory) limited "$program" </dev/null >"$output" 2>"$errors" || status=$? ;;
arguments) limited "$program" --help -v 42 'two words' '' </dev/null >"$output" 2>"$errors" || status=$? ;;
stdin)
    # Input that the program must leave where it is, for whatever reads the
    # same standard input next.
    printf '9 8 7\n10\n' >"$work/input"
    {
        limited "$program" >"$output" 2>"$errors" || status=$?
        cat >"$work/input.left"
    } <"$work/input"
    ;;
open-stdin | terminal)
    # A standard input that stays open and never delivers anything: a read
    # would wait for ever.
    mkfifo "$work/fifo"
    exec 3<>"$work/fifo"
    if [ "$way" = open-stdin ]; then
        limited "$program" <&3 >"$output" 2>"$errors" || status=$?
    else
        # A terminal for standard input, output and error, which script
        # makes; the terminal writes each byte as it comes, newlines too.
        SHELL=/bin/sh limited script -q -e -c "stty -onlcr && exec '$program'" /dev/null \
            <&3 >"$output" 2>"$errors" || status=$?
    fi
    exec 3<&-
    ;;
environment)
    # No environment but for a home that does not exist and a locale that
    # may not be installed: a program that needs some variable, or that
    # writes another way where one is missing, fails here. What a locale
    # that the machine has would change in how the values are written, this
    # cannot show; the unit tests fail a program that looks at the
    # environment at all.
    limited env -i LC_ALL=de_DE.UTF-8 HOME=/nonexistent "$program" </dev/null >"$output" 2>"$errors" || status=$?
    ;;
pipe)
    # Standard output a pipe, which another process reads to its end. The
    # program starts with SIGPIPE at its default, whatever this script's
    # caller set, as a shell starts a pipeline.
    {
        limited env --default-signal=PIPE "$program" </dev/null 2>"$errors" ||
            echo $? >"$work/status"
    } | cat >"$output"
    [ ! -s "$work/status" ] || status=$(cat "$work/status")
    ;;
pipe-without-reader)
    # Standard output a pipe whose reader has gone before the program
    # starts, as head -1 goes after its line: a FIFO opened for reading and
    # writing, then for writing alone, and the first closed, so that no
    # reader is left and every write fails.
    mkfifo "$work/fifo"
    exec 3<>"$work/fifo" 4>"$work/fifo" 3<&-
    limited env --default-signal=PIPE "$program" </dev/null >&4 2>"$errors" || status=$?
    exec 4>&-
    ;;
memcheck)
    # valgrind keeps its report apart from the program's standard error,
    # and takes longer.
    limit=20
    limited "$valgrind" --tool=memcheck --vgdb=no --error-exitcode=1 --leak-check=full \
        --show-leak-kinds=all --errors-for-leak-kinds=all --log-file="$work/memcheck" \
        "$program" </dev/null >"$output" 2>"$errors" || status=$?
    ;;
closed-stdout) limited "$program" </dev/null >&- 2>"$errors" || status=$? ;;
full-stdout) limited "$program" </dev/null >/dev/full 2>"$errors" || status=$? ;;
*)
    echo "unknown way: $way" >&2
    exit 2
    ;;
esac

case $status in
124 | 137)
    [ -z "$mark" ] || echo "$this_run $name" >"$mark"
    fail "did not end within $limit s, and was stopped: a loop that never ends, a wait for input, or a stop. Because of it, the tests after this one in this run are skipped, rather than each wait out the same limit"
    ;;
153) fail "wrote without end: stopped when its output held 1 MiB" ;;
esac

if [ "$way" = memcheck ] && ! grep -q 'ERROR SUMMARY: 0 errors' "$work/memcheck"; then
    echo "memcheck: valgrind found a memory error, or bytes left allocated; its report:" >&2
    excerpt "$work/memcheck" >&2
    exit 1
fi

if [ "$way" = out-of-memory ]; then
    # The uncaught std::bad_alloc ends the program through std::terminate,
    # which aborts; nothing may have been written by then.
    [ "$status" -eq 134 ] || fail "exit status $status, expected 134 (SIGABRT)"
    [ ! -s "$output" ] || fail "wrote $(wc -c <"$output") bytes before running out of memory"
    grep -q bad_alloc "$errors" || fail "did not end through std::bad_alloc"
    exit 0
fi

if [ "$status" -gt 128 ]; then
    fail "exit status $status, expected 0: killed by SIG$(kill -l "$status")"
fi
[ "$status" -eq 0 ] || fail "exit status $status, expected 0"
[ ! -s "$errors" ] || fail "wrote to standard error"
if [ "$way" = stdin ] && ! cmp -s "$work/input" "$work/input.left"; then
    fail "read its standard input: $(wc -c <"$work/input.left") of its $(wc -c <"$work/input") bytes were left"
fi

case $way in
closed-stdout | full-stdout | pipe-without-reader) exit 0 ;;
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
