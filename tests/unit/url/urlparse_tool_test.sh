#!/usr/bin/env bash
# Drives the urlparse tool: plain lines, JSON lines with a base, failures, lines that
# are not UTF-8 or not JSON, and one line at a time through a pipe that stays open.
set -euo pipefail

tool="$1"
status=0

expect_line() {  # name, actual, expected
  if [[ "$2" != "$3" ]]; then
    printf 'FAIL %s\n  got:      %s\n  expected: %s\n' "$1" "$2" "$3"
    status=1
  fi
}

mapfile -t out < <(
  {
    printf '%s\n' 'http://127.1/'
    printf '%s\n' '{"input":"a\tb/../c?x y#z","base":"https://user@h.nl:8443/d/e"}'
    printf '%s\n' 'http://1.2.3.4.5/'
    printf '%s\n' '{"input":"x","base":"no base"}'
    printf 'http://h.nl/\xff\n'
    printf '%s\n' '{"input":'
    printf '%s\n' '{"base":null}'
    printf 'HTTP://H.NL/\r\n'
    printf 'no-final-newline:x'
  } | "$tool"
)

expect_line "line count" "${#out[@]}" 9
expect_line "plain line" "${out[0]}" \
  '{"input":"http://127.1/","base":null,"href":"http://127.0.0.1/","origin":"http://127.0.0.1","protocol":"http:","username":"","password":"","host":"127.0.0.1","hostname":"127.0.0.1","port":"","pathname":"/","search":"","hash":""}'
expect_line "JSON line with base" "${out[1]}" \
  '{"input":"a\tb/../c?x y#z","base":"https://user@h.nl:8443/d/e","href":"https://user@h.nl:8443/d/c?x%20y#z","origin":"https://h.nl:8443","protocol":"https:","username":"user","password":"","host":"h.nl:8443","hostname":"h.nl","port":"8443","pathname":"/d/c","search":"?x%20y","hash":"#z"}'
expect_line "failure" "${out[2]}" '{"input":"http://1.2.3.4.5/","base":null,"failure":true}'
expect_line "base failure" "${out[3]}" '{"input":"x","base":"no base","failure":true}'
expect_line "invalid UTF-8" "${out[4]}" '{"error":"line is not valid UTF-8"}'
expect_line "invalid JSON" "${out[5]}" '{"error":"line is not valid JSON"}'
expect_line "JSON without input" "${out[6]}" '{"error":"JSON line has no string \"input\""}'
expect_line "carriage return kept" "${out[7]}" \
  '{"input":"HTTP://H.NL/\r","base":null,"href":"http://h.nl/","origin":"http://h.nl","protocol":"http:","username":"","password":"","host":"h.nl","hostname":"h.nl","port":"","pathname":"/","search":"","hash":""}'
expect_line "last line without newline" "${out[8]}" \
  '{"input":"no-final-newline:x","base":null,"href":"no-final-newline:x","origin":"null","protocol":"no-final-newline:","username":"","password":"","host":"","hostname":"","port":"","pathname":"x","search":"","hash":""}'

# Interactive use: each answer arrives while standard input is still open. The
# tool runs as a plain background job between two named pipes rather than as a
# coprocess: bash unsets a coprocess's pid and descriptors as soon as it reaps it,
# which on a busy machine can happen before they are read.
pipes="$(mktemp -d)"
trap 'rm -rf "$pipes"' EXIT
mkfifo "$pipes/in" "$pipes/out"
"$tool" <"$pipes/in" >"$pipes/out" &
tool_pid=$!
# Both ends open in the order the job opens them, so neither side blocks for good.
exec {to_tool}>"$pipes/in" {from_tool}<"$pipes/out"
printf '%s\n' 'https://a.nl:443' >&"$to_tool"
if read -r -t 30 answer <&"$from_tool"; then
  expect_line "interactive" "$answer" \
    '{"input":"https://a.nl:443","base":null,"href":"https://a.nl/","origin":"https://a.nl","protocol":"https:","username":"","password":"","host":"a.nl","hostname":"a.nl","port":"","pathname":"/","search":"","hash":""}'
else
  echo "FAIL interactive: no answer before end of input"
  status=1
fi
exec {to_tool}>&-
if ! wait "$tool_pid"; then
  echo "FAIL interactive: the tool did not end cleanly at end of input"
  status=1
fi
exec {from_tool}<&-

exit "$status"
