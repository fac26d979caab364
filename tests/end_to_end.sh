#!/bin/sh
# Runs the built program the ways a user would, one after another, and
# checks how each run ends and what it writes: status 0, nothing on
# standard error, none of its input taken, no process left running and,
# where its output can be kept, exactly the expected bytes; or, where it
# runs out of memory, an abnormal end before any output; or, under
# valgrind's memcheck, no memory error and no byte left allocated. It stops
# at a run that does not end in time, since the later ones would only wait
# out the same limit. It prints the first failing way whole, one line for
# each later one, and a last line of what the ways came to.
#
# Each run goes through RUN (run_to_the_end.cpp), which limits its time
# and the size of its files, and ends and counts every process that the
# program leaves running, whether it called setsid() or not, and whatever
# its exit handlers start. What it does not see: a process that the program
# hands to another one outside it, such as a service that a daemon
# manager starts.
#
# Usage: end_to_end.sh RUN EXCERPT EXPECTED_OUTPUT PROGRAM OUT_OF_MEMORY_PROGRAM [VALGRIND]
# EXCERPT prints a file as the tests' failures show it; OUT_OF_MEMORY_PROGRAM
# is the program built so that every allocation fails; with VALGRIND,
# memcheck is one more way. END_TO_END_WAYS, where set, names the ways to
# run, such as "pipe terminal".
set -eu
run=$1
excerpt=$2
expected=$3
program=$4
out_of_memory_program=$5
valgrind=${6:-}
ways=${END_TO_END_WAYS:-"plain arguments stdin open-stdin terminal environment pipe \
pipe-without-reader closed-stdout full-stdout out-of-memory${valgrind:+ memcheck}"}

# Every file of every way goes in one work directory, removed at the end;
# where none can be made, nothing runs.
if ! top=$(mktemp -d 2>/dev/null) || [ ! -d "$top" ]; then
    echo "end_to_end.sh: cannot make a work directory in ${TMPDIR:-/tmp}, the temporary directory: set TMPDIR to one that exists and can be written" >&2
    exit 2
fi
trap 'rm -rf "$top"' EXIT

# No core file from the run that is meant to abort.
ulimit -c 0

# A run of the program one way, in a shell of its own, in a directory of
# its own: status 0 where the way passed, 1 where it failed, 3 where the
# program did not end in time. Every step is checked, since a shell run as
# the left side of || does not stop at a failed one.
run_way() (
    way=$1
    work=$top/$way
    mkdir "$work" || exit 1
    output=$work/output
    errors=$work/errors
    : >"$errors" || exit 1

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
    # A step of the test's own that failed: the test, not the program, is
    # at fault.
    broken() {
        echo "$way: the test could not $1" >&2
        exit 1
    }

    # Every run has a limit of its own, well under ctest's, so that a
    # program that does not end is named as such; it may write no file of
    # more than 1 MiB, which a program that writes without end would
    # otherwise fill this test's disk with. Its status goes in "status",
    # 128 and the signal's number where a signal ended it.
    limit=5
    report=$work/report
    limited() {
        "$run" "$report" "$limit" "$@" || broken "run $1"
    }
    # How the run went, from the report.
    read_report() {
        [ -s "$report" ] || broken "read how the run ended"
        how=$(sed -n 1p "$report")
        left=$(sed -n 2p "$report")
        left=${left#left }
        case $how in
        "timed out") fail "did not end within $limit s, and was stopped: a loop that never ends, a wait for input, or a stop" 3 ;;
        killed*) status=$((128 + ${how#killed })) ;;
        exited*) status=${how#exited } ;;
        *) broken "read how the run ended: $how" ;;
        esac
    }

    # Unless a way is about standard input, the program gets an empty one,
    # and not whatever the test's caller was given: a terminal, say.
    reader=0
    case $way in
    plain) limited "$program" </dev/null >"$output" 2>"$errors" ;;
    out-of-memory) limited "$out_of_memory_program" </dev/null >"$output" 2>"$errors" ;;
    arguments) limited "$program" --help -v 42 'two words' '' </dev/null >"$output" 2>"$errors" ;;
    stdin)
        # Input that the program must leave where it is, for whatever reads
        # the same standard input next.
        printf '9 8 7\n10\n' >"$work/input" || broken "write the input"
        {
            limited "$program" >"$output" 2>"$errors"
            cat >"$work/input.left" || broken "read what was left of the input"
        } <"$work/input"
        ;;
    open-stdin | terminal)
        # A standard input that stays open and never delivers anything: a
        # read would wait for ever.
        mkfifo "$work/fifo" || broken "make a FIFO"
        exec 3<>"$work/fifo" || broken "open the FIFO"
        if [ "$way" = open-stdin ]; then
            limited "$program" <&3 >"$output" 2>"$errors"
        else
            # A terminal for standard input, output and error, which script
            # makes; the terminal writes each byte as it comes, newlines too.
            SHELL=/bin/sh limited script -q -e -c "stty -onlcr && exec '$program'" /dev/null \
                <&3 >"$output" 2>"$errors"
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
        limited env -i LC_ALL=de_DE.UTF-8 HOME=/nonexistent "$program" </dev/null >"$output" 2>"$errors"
        ;;
    pipe)
        # Standard output a pipe, which another process reads to its end.
        # The program starts with SIGPIPE at its default, whatever this
        # script's caller set, as a shell starts a pipeline. The reader has
        # a limit too, should anything hold the pipe open.
        {
            limited env --default-signal=PIPE "$program" </dev/null 2>"$errors"
        } | timeout "$limit" cat >"$output" || reader=$?
        ;;
    pipe-without-reader)
        # Standard output a pipe whose reader has gone before the program
        # starts: a FIFO opened for reading and writing, then for writing
        # alone, and the first closed, so that no reader is left and every
        # write fails.
        mkfifo "$work/fifo" || broken "make a FIFO"
        exec 3<>"$work/fifo" 4>"$work/fifo" 3<&- || broken "open the FIFO"
        limited env --default-signal=PIPE "$program" </dev/null >&4 2>"$errors"
        exec 4>&-
        ;;
    memcheck)
        # valgrind keeps its report apart from the program's standard error,
        # and takes longer.
        limit=20
        limited "$valgrind" --tool=memcheck --vgdb=no --error-exitcode=1 --leak-check=full \
            --show-leak-kinds=all --errors-for-leak-kinds=all --log-file="$work/memcheck" \
            "$program" </dev/null >"$output" 2>"$errors"
        ;;
    closed-stdout) limited "$program" </dev/null >&- 2>"$errors" ;;
    full-stdout) limited "$program" </dev/null >/dev/full 2>"$errors" ;;
    *)
        echo "unknown way: $way" >&2
        exit 2
        ;;
    esac
    read_report

    if [ "$reader" -ne 0 ]; then
        fail "its output pipe was still open $limit s after the program ended"
    fi
    if [ "$left" -gt 0 ]; then
        processes="$left processes"
        [ "$left" -ne 1 ] || processes="1 process"
        fail "left $processes running once it had ended, which this test ended: started and not waited for, from an exit handler, say"
    fi
    if [ "$status" -eq 153 ]; then
        # SIGXFSZ: a file that it wrote reached the limit.
        full="a file of its own"
        if [ "$(wc -c <"$errors")" -ge 1048576 ]; then
            full="standard error"
        elif [ -f "$output" ] && [ "$(wc -c <"$output")" -ge 1048576 ]; then
            full="standard output"
        fi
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
        cat -A "$expected" >"$work/expected.shown" || broken "read $expected"
        cat -A "$output" >"$work/output.shown" || broken "read the output"
        echo "$way: the output differs from $expected ($ marks the end of each line):" >&2
        diff -u --label expected --label actual "$work/expected.shown" "$work/output.shown" >&2
        exit 1
    fi
)

passed=0
failed=0
not_run=0
hung=
cut=
for way in $ways; do
    if [ -n "$hung" ]; then
        not_run=$((not_run + 1))
        continue
    fi
    outcome=0
    said=$(run_way "$way" 2>&1) || outcome=$?
    [ "$outcome" -eq 0 ] || failed=$((failed + 1))
    case $outcome in
    0) passed=$((passed + 1)) ;;
    3) hung=$way ;;
    esac
    # The first failing way whole; each later one by its first line.
    if [ "$outcome" -ne 0 ] && [ "$failed" -eq 1 ]; then
        printf '%s\n' "$said" >&2
    elif [ "$outcome" -ne 0 ]; then
        printf '%s\n' "$said" | head -n 1 >&2
        cut=$way
    fi
done

ran=$((passed + failed))
ways_ran="$ran ways ran"
[ "$ran" -ne 1 ] || ways_ran="1 way ran"
summary="$ways_ran: $passed passed, $failed failed"
[ -z "$hung" ] || summary="$summary; $not_run not run, since the $hung way did not end in time"
echo "$summary."
if [ -n "$cut" ]; then
    echo "Each failing way after the first is cut to its first line; END_TO_END_WAYS=$cut, say, shows one whole."
fi
[ "$failed" -eq 0 ]
