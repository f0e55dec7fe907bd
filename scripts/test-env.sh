# Sourced by the scripts that run the tests: the environment they all share.

# WebEngine refuses to start as root without this; the tests never load remote content.
export QTWEBENGINE_DISABLE_SANDBOX=1 QT_QPA_PLATFORM=offscreen
# The tests commit to index files often; on a memory file system that costs nothing, on a
# disk every commit waits for the disk.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=$(mktemp -d /dev/shm/vexa-tests.XXXXXX)
  export TMPDIR
  # Some tests drop to an unprivileged user, who must reach their folders in there.
  chmod 755 "$TMPDIR"
  trap 'rm -rf "$TMPDIR"' EXIT
fi
