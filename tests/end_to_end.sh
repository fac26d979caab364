#!/bin/sh
# Runs the built program the ways a user would, one after another, and
# checks how each run ends and what it writes: status 0, nothing on
# standard error, none of its input taken and, where its output can be
# kept, exactly the expected bytes; or, where it runs out of memory, an
# abnormal end before any output; or, under valgrind's memcheck, no memory
# error and no byte left allocated. It stops at a run that does not end in
# time, since the later ones would only wait out the same limit. Its last
# line says what the ways came to.
#
# What it does not see: a process that the program starts and leaves
# running, which it neither waits for nor ends, whether it called setsid()
# or not, nor what a handler that the program registered with atexit
# starts as it exits. Where such a process holds the program's output pipe open,
# the pipe way fails when its limit is reached.
#
# Usage: end_to_end.sh EXCERPT EXPECTED_OUTPUT PROGRAM OUT_OF_MEMORY_PROGRAM [VALGRIND]
# EXCERPT prints a file as the tests' failures show it; OUT_OF_MEMORY_PROGRAM
# is the program built so that every allocation fails; with VALGRIND,
# memcheck is one more way. END_TO_END_WAYS, where set, names the ways to
# run, such as "pipe terminal".
set -eu
excerpt=$1
expected=$2
program=$3
out_of_memory_program=$4
valgrind=${5:-}
ways=${END_TO_END_WAYS:-"plain arguments stdin open-stdin terminal environment pipe \
pipe-without-reader closed-stdout full-stdout out-of-memory${valgrind:+ memcheck}"}

# No core file from the run that is meant to abort.
ulimit -c 0

# A run of the program one way, in a shell of its own, in a work directory
# that it removes: status 0 where the way passed, 1 where it failed, 3 where
# the program did not end in time.
run_way() (
    way=$1
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    output=$work/output
    errors=$work/errors

    # Ends the way with a message, and with what the program wrote to
    # standard error, if anything: a sanitizer's report, say.
    fail() {
        echo "$way: $1" >&2
        if [ -s "$errors" ]; then
            echo "standard error had:" >&2
            "$excerpt" "$errors" >&2
        fi
        exit "${2:-1}"
    }

    # Every run has a limit of its own, well under ctest's, so that a
    # program that does not end is named as such, and this script still
    # cleans up. A run that timeout ended is told from one that a signal
    # ended early by how long it took. Nor may it write a file of more than
    # 1 MiB (2048 blocks of 512 bytes), which a program that writes without
    # end would otherwise fill this test's disk with; the limit is the
    # run's alone, so that this shell can still say how the run ended.
    limit=5
    limited() {
        started=$(date +%s%N)
        ended=0
        (ulimit -f 2048 && exec timeout -k 1 "$limit" "$@") || ended=$?
        if { [ "$ended" -eq 124 ] || [ "$ended" -eq 137 ]; } &&
            [ $(($(date +%s%N) - started)) -ge $((limit * 1000000000)) ]; then
            : >"$work/timed-out"
        fi
        return "$ended"
    }

    # Unless a way is about standard input, the program gets an empty one,
    # and not whatever the test's caller was given: a terminal, say.
    status=0
    reader=0
    case $way in
    plain) limited "$program" </dev/null >"$output" 2>"$errors" || status=$? ;;
    out-of-memory) limited "$out_of_memory_program" </dev/null >"$output" 2>"$errors" || status=$? ;;
    arguments) limited "$program" --help -v 42 'two words' '' </dev/null >"$output" 2>"$errors" || status=$? ;;
    stdin)
        # Input that the program must leave where it is, for whatever reads
        # the same standard input next.
        printf '9 8 7\n10\n' >"$work/input"
        {
            limited "$program" >"$output" 2>"$errors" || status=$?
            cat >"$work/input.left"
        } <"$work/input"
        ;;
    open-stdin | terminal)
        # A standard input that stays open and never delivers anything: a
        # read would wait for ever.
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
        # that the machine has would change in how the values are written,
        # this cannot show; the unit tests fail a program that looks at the
        # environment at all.
        limited env -i LC_ALL=de_DE.UTF-8 HOME=/nonexistent "$program" </dev/null >"$output" 2>"$errors" || status=$?
        ;;
    pipe)
        # Standard output a pipe, which another process reads to its end.
        # The program starts with SIGPIPE at its default, whatever this
        # script's caller set, as a shell starts a pipeline. The reader has
        # a limit too, so that a process that the program started and that
        # holds the pipe open cannot keep it waiting.
        {
            limited env --default-signal=PIPE "$program" </dev/null 2>"$errors" ||
                echo $? >"$work/status"
        } | timeout "$limit" cat >"$output" || reader=$?
        [ ! -s "$work/status" ] || status=$(cat "$work/status")
        ;;
    pipe-without-reader)
        # Standard output a pipe whose reader has gone before the program
        # starts: a FIFO opened for reading and writing, then for writing
        # alone, and the first closed, so that no reader is left and every
        # write fails.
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

    if [ -e "$work/timed-out" ]; then
        fail "did not end within $limit s, and was stopped: a loop that never ends, a wait for input, or a stop" 3
    fi
    if [ "$reader" -ne 0 ]; then
        fail "its output pipe was still open $limit s after the program ended: a process that it started, and left running, holds it"
    fi
    if [ "$status" -eq 153 ]; then
        # SIGXFSZ: a file that it wrote reached the limit.
        full="standard output"
        [ "$(wc -c <"$errors")" -lt 1048576 ] || full="standard error"
        fail "wrote 1 MiB to $full, as much as this test lets through, and was stopped there: a print in a loop, say, or a loop that never ends"
    fi

    if [ "$way" = memcheck ] && ! grep -q 'ERROR SUMMARY: 0 errors' "$work/memcheck"; then
        echo "memcheck: valgrind found a memory error, or bytes left allocated; its report:" >&2
        "$excerpt" "$work/memcheck" >&2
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
)

passed=0
failed=0
not_run=0
hung=
for way in $ways; do
    if [ -n "$hung" ]; then
        not_run=$((not_run + 1))
        continue
    fi
    outcome=0
    run_way "$way" || outcome=$?
    case $outcome in
    0) passed=$((passed + 1)) ;;
    3)
        failed=$((failed + 1))
        hung=$way
        ;;
    *) failed=$((failed + 1)) ;;
    esac
done

ran=$((passed + failed))
ways_ran="$ran ways ran"
[ "$ran" -ne 1 ] || ways_ran="1 way ran"
summary="$ways_ran: $passed passed, $failed failed"
[ -z "$hung" ] || summary="$summary; $not_run not run, since the $hung way did not end in time"
echo "$summary."
[ "$failed" -eq 0 ]
