#!/usr/bin/env bash
# Benchmark (not a test): peak memory of check + download + verify + install in
# place of a bundle (a gzip tar of incompressible bytes, signed with a
# throw-away minisign key) served over https on loopback, once with a
# Content-Length and once chunked without one. Each run installs over a bundle
# of its own in the scratch folder. Also prints the verification speed of both
# minisign forms.
# Usage: bench/updates/run.sh [BUILD_DIR] [SIZE_MB]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build/h}"
size_mb="${2:-100}"
bench="$build/bench/updates/updates_bench"
[ -x "$bench" ] || { echo "build the updates_bench target first ($bench)" >&2; exit 1; }

work="$(mktemp -d /tmp/kx-updates-bench-XXXXXX)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The bundle: one top folder with bin/korvexa and the rest of its weight in
# random bytes, so gzip cannot shrink it.
mkdir -p "$work/tree/korvexa/bin" "$work/tree/korvexa/lib" "$work/root"
printf '#!/bin/sh\necho korvexa 0.2.0\n' > "$work/tree/korvexa/bin/korvexa"
chmod 755 "$work/tree/korvexa/bin/korvexa"
head -c "$((size_mb * 1000 * 1000))" /dev/urandom > "$work/tree/korvexa/lib/payload.bin"
bundle=korvexa-0.2.0-linux-x86_64.tar.gz
tar -C "$work/tree" -czf "$work/root/$bundle" korvexa
rm -rf "$work/tree"

minisign -G -W -f -p "$work/key.pub" -s "$work/key.sec" </dev/null >/dev/null
minisign -S -s "$work/key.sec" -m "$work/root/$bundle" -x "$work/ed.minisig" \
  -t "version:0.2.0" </dev/null >/dev/null
minisign -S -l -s "$work/key.sec" -m "$work/root/$bundle" -x "$work/legacy.minisig" \
  -t "version:0.2.0" </dev/null >/dev/null
base64 -w0 "$work/key.pub" > "$work/pub.b64"
base64 -w0 "$work/legacy.minisig" > "$work/legacy.b64"

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=127.0.0.1" \
  -keyout "$work/server.key" -out "$work/server.crt" 2>/dev/null
/usr/bin/python3 "$here/../../tests/updates/update_server.py" --root "$work/root" \
  --log "$work/requests.log" --ready "$work/port" --port 0 \
  --cert "$work/server.crt" --key "$work/server.key" &
server_pid=$!
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { echo "the update server did not start" >&2; exit 1; }
port="$(cat "$work/port")"
base="https://127.0.0.1:$port"

signature="$(base64 -w0 "$work/ed.minisig")"
for framing in length chunked; do
  query=""
  [ "$framing" = chunked ] && query="?chunked=1"
  printf '{"version":"0.2.0","platforms":{"linux-x86_64-bundle":{"url":"%s","signature":"%s"}}}' \
    "$base/$bundle$query" "$signature" > "$work/root/$framing.json"
done

# The installed bundles the runs replace.
for framing in length chunked; do
  mkdir -p "$work/$framing/korvexa/bin"
  printf '#!/bin/sh\necho korvexa 0.1.1\n' > "$work/$framing/korvexa/bin/korvexa"
  chmod 755 "$work/$framing/korvexa/bin/korvexa"
done

unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
echo "== with Content-Length"
"$bench" "$base/length.json" "$work/pub.b64" "$work/length/korvexa/bin/korvexa" "$work/legacy.b64"
echo "== chunked, without Content-Length"
"$bench" "$base/chunked.json" "$work/pub.b64" "$work/chunked/korvexa/bin/korvexa"
for framing in length chunked; do
  echo "installed ($framing): $("$work/$framing/korvexa/bin/korvexa")," \
    "payload $(stat -c %s "$work/$framing/korvexa/lib/payload.bin") bytes"
done
