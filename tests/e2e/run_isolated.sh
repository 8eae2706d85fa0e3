#!/bin/sh
# Runs one e2e test file in a network namespace of its own where that is
# allowed (root, or unprivileged user namespaces): its loopback, and with it the
# test server's fixed port and the display's abstract socket, is then private,
# so runs on one machine cannot meet. Elsewhere the test runs as it is.
#   run_isolated.sh <test module>
set -eu
module="$1"
PATH="$PATH:/usr/sbin:/sbin"
if unshare --net true 2>/dev/null; then
  exec unshare --net -- /bin/sh -c 'ip link set lo up && exec /usr/bin/python3 -m unittest -v "$0"' "$module"
fi
exec /usr/bin/python3 -m unittest -v "$module"
