# Shared by the end-to-end tests of updater.exe under Wine: the repository's root, the
# loopback server and waits of tests/e2e/lib.sh, and how a test fails.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
E2E_DIR=$root/tests/e2e
. "$E2E_DIR/lib.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
