#!/bin/sh
# The program folder is the build's: tests work on copies of what it holds. "record FOLDER LIST" writes what the
# folder holds before the tests run (each file with its size and time); "compare FOLDER LIST" after them prints
# every path a test added, changed or removed, and fails when there is one.
set -eu
mode=$1 folder=$2 list=$3

listing() {
    # Directories by name only: a file made and removed again changes its directory's time, nothing else.
    (cd "$folder" && find . -mindepth 1 \( -type d -printf 'd %P\n' \) -o -printf '%y %s %T@ %P\n') | LC_ALL=C sort
}

case $mode in
record)
    listing >"$list"
    ;;
compare)
    now=$(mktemp)
    trap 'rm -f "$now"' EXIT
    listing >"$now"
    if cmp -s "$list" "$now"; then
        echo "$folder: as the build made it"
        exit 0
    fi
    echo "$folder: the tests changed the program folder (type, size, time, path):"
    LC_ALL=C comm -13 "$list" "$now" | sed 's/^/  now:    /'
    LC_ALL=C comm -23 "$list" "$now" | sed 's/^/  before: /'
    exit 1
    ;;
*)
    echo "usage: $0 record|compare FOLDER LIST" >&2
    exit 2
    ;;
esac
