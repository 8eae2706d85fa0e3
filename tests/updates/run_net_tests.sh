#!/usr/bin/env bash
# Runs the updater's network tests against a local https update server, inside
# private mount and network namespaces: a test CA is trusted only there and the
# update host name resolves to loopback only there. Needs root; fails (never
# skips) without it.
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  test_binary="${1:?usage: run_net_tests.sh TEST_BINARY [gtest args...]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "updates-net: FAILED: must run as root (needs unshare --mount --net)" >&2
    exit 1
  fi
  if ! unshare --mount --net true 2>/dev/null; then
    echo "updates-net: FAILED: unshare --mount --net is not possible here" >&2
    exit 1
  fi
  exec unshare --mount --net -- bash "$0" --inside "$@"
fi

shift
test_binary="$1"
shift
here="$(cd "$(dirname "$0")" && pwd)"
python=/usr/bin/python3

work="$(mktemp -d /tmp/kx-updates-net-XXXXXX)"
server_pid=""
plain_pid=""
cleanup() {
  for pid in $server_pid $plain_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

ip link set lo up

# Test CA and a server certificate for the update host and a mirror (not for
# the "wrong" one): the mirror passes TLS, so only the updater's own rule keeps
# requests off it.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Korvexa Test CA" \
  -keyout "$work/ca.key" -out "$work/ca.crt" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
  2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=updates.korvexa.test" \
  -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
printf 'subjectAltName=DNS:updates.korvexa.test,DNS:mirror.korvexa.test\nextendedKeyUsage=serverAuth\n' > "$work/ext.cnf"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.crt" -CAkey "$work/ca.key" \
  -CAcreateserial -days 2 -extfile "$work/ext.cnf" -out "$work/server.crt" 2>/dev/null

cp "$work/ca.crt" "$work/ca-bundle.crt"
mount --bind "$work/ca-bundle.crt" /etc/ssl/certs/ca-certificates.crt
printf '127.0.0.1 localhost updates.korvexa.test mirror.korvexa.test wrong.korvexa.test\n' > "$work/hosts"
mount --bind "$work/hosts" /etc/hosts

mkdir -p "$work/root"
"$python" "$here/update_server.py" --root "$work/root" --log "$work/requests.log" \
  --ready "$work/ready" --cert "$work/server.crt" --key "$work/server.key" &
server_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/ready" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "updates-net: FAILED: the test server did not start" >&2
    exit 1
  fi
  sleep 0.1
done
[ -s "$work/ready" ] || { echo "updates-net: FAILED: the test server did not start" >&2; exit 1; }

# The same files over plain http on port 80: whatever the updater refuses to
# fetch there is refused by its rules, not by a closed port.
"$python" "$here/update_server.py" --root "$work/root" --log "$work/requests.log" \
  --ready "$work/ready-plain" --port 80 &
plain_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/ready-plain" ] && break
  if ! kill -0 "$plain_pid" 2>/dev/null; then
    echo "updates-net: FAILED: the plain http test server did not start" >&2
    exit 1
  fi
  sleep 0.1
done
[ -s "$work/ready-plain" ] || { echo "updates-net: FAILED: the plain http test server did not start" >&2; exit 1; }

# libcurl must not send the test traffic anywhere else.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

KX_NET_ROOT="$work/root" KX_NET_LOG="$work/requests.log" KX_NET_HOST="updates.korvexa.test" \
  "$test_binary" "$@"
