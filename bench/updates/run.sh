#!/usr/bin/env bash
# Benchmark: serve a 200 MB package over loopback, download and verify it with
# the updater, print peak memory and verification speed. Not a test.
# Usage: bench/updates/run.sh [BUILD_DIR] [SIZE_MB]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build/upd}"
size_mb="${2:-200}"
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

mkdir "$work/root"
head -c "$((size_mb * 1000 * 1000))" /dev/urandom > "$work/root/package.exe"
minisign -G -W -f -p "$work/key.pub" -s "$work/key.sec" </dev/null >/dev/null
minisign -S -s "$work/key.sec" -m "$work/root/package.exe" -x "$work/ed.minisig" </dev/null >/dev/null
minisign -S -l -s "$work/key.sec" -m "$work/root/package.exe" -x "$work/legacy.minisig" </dev/null >/dev/null
base64 -w0 "$work/key.pub" > "$work/pub.b64"
base64 -w0 "$work/ed.minisig" > "$work/ed.b64"
base64 -w0 "$work/legacy.minisig" > "$work/legacy.b64"

/usr/bin/python3 "$here/../../tests/updates/update_server.py" --root "$work/root" \
  --log "$work/requests.log" --ready "$work/port" --port 0 &
server_pid=$!
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port="$(cat "$work/port")"

unset http_proxy HTTP_PROXY all_proxy ALL_PROXY
"$bench" "http://127.0.0.1:$port/package.exe" "$work/pub.b64" "$work/ed.b64" "$work/legacy.b64"
