#!/bin/sh
# Runs the program one way and checks that it exits with status 0 and, where
# its output can be kept, that it wrote exactly the expected bytes.
# Usage: end_to_end.sh PROGRAM EXPECTED_OUTPUT WAY
set -eu
program=$1
expected=$2
way=$3

output=$(mktemp)
trap 'rm -f "$output"' EXIT

status=0
case $way in
plain) "$program" >"$output" || status=$? ;;
arguments) "$program" --help -v 42 'two words' '' >"$output" || status=$? ;;
stdin) printf '9 8 7\n10\n' | "$program" >"$output" || status=$? ;;
environment) env -i LC_ALL=de_DE.UTF-8 HOME=/nonexistent "$program" >"$output" || status=$? ;;
closed-stdout) "$program" >&- || status=$? ;;
full-stdout) "$program" >/dev/full || status=$? ;;
*)
    echo "unknown way: $way" >&2
    exit 2
    ;;
esac

if [ "$status" -ne 0 ]; then
    echo "$way: exit status $status, expected 0" >&2
    exit 1
fi

case $way in
closed-stdout | full-stdout) exit 0 ;;
esac

if ! cmp "$expected" "$output"; then
    echo "$way: output differs from $expected; it was:" >&2
    od -c "$output" >&2
    exit 1
fi
