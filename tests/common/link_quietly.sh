#!/usr/bin/env bash
# Runs a link command without the linker's line that it writes no search table of the call frame information
# (the object frames_without_table is made for exactly that; the linker calls it an error and links it as wanted).
# Every other line, and the command's status, pass through.
output="$("$@" 2>&1)"
status=$?
filtered="$(grep -v -e 'no \.eh_frame_hdr table will be created' <<< "$output")"
[[ -n "$filtered" ]] && printf '%s\n' "$filtered" >&2
exit "$status"
