#!/usr/bin/env bash
# Pictures of both programs as a new user meets them, on a virtual X display (packages
# xvfb, imagemagick, xdotool, x11-utils; scripts/install-deps.sh installs them), with a
# temporary home: the first start of the search program and of the indexer, the manual
# in the programs' own window (the virtual desktop has no browser), a result page of
# many pages with Previous and Next, and the profile manager
# after a failed and a cancelled run. The titles of the windows shown go to titles.txt.
# The programs are the built ones; nothing outside the temporary home is touched.
# Usage: scripts/screenshot-windows.sh [BUILD_DIR] [OUTPUT_FOLDER]
set -euo pipefail
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-$build/screenshots}")
if [ -z "${VEXA_SHOTS_INNER:-}" ]; then
  mkdir -p "$out"
  # -noreset: between two programs the server has no client, and a server that resets
  # then refuses the next program's connection while it does.
  VEXA_SHOTS_INNER=1 exec xvfb-run -a -s "-screen 0 1280x900x24 -noreset" "$0" "$build" "$out"
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config
export QTWEBENGINE_DISABLE_SANDBOX=1
bin=$build/bin
data=$XDG_DATA_HOME/VexaDoc
: > "$out/titles.txt"

# The picture of the screen, and the titles of the windows on it.
shot() {
  import -window root "$out/$1.png"
  echo "$out/$1.png"
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    printf '%s: %s\n' "$1" "$(xdotool getwindowname "$id")" >> "$out/titles.txt"
  done
}
# Starts a program in the background; `pid` names it for stop.
start() { "$@" >/dev/null 2>&1 & pid=$!; }
stop() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
focus() { xdotool search --sync --onlyvisible --name "$1" windowactivate --sync 2>/dev/null ||
          xdotool search --onlyvisible --name "$1" windowfocus 2>/dev/null || true; }

# A profile as the editor writes it: NAME, index file, one folder.
profile() {
  mkdir -p "$data/Profiles"
  cat > "$data/Profiles/$1.indp" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Configuration><Index><tag/><title>$4</title><ifile>$2</ifile>
<items><Item0><path>$3</path><incl>*.txt</incl><excl/><en>TRUE</en></Item0><Count>1</Count></items>
<clear_files>1</clear_files><flags/></Index></Configuration>
EOF
}
console_run() { env -u DISPLAY "$bin/xvexai" -run "$@" >/dev/null 2>&1 || true; }

# 1. The first start of each program (nothing configured), and the manual (F1).
start "$bin/xvexadoc"; sleep 8; shot search-first-run
focus "VexaDoc"; xdotool key F1; sleep 3; shot search-manual; stop
start "$bin/xvexai"; sleep 3; shot indexer-first-run
focus "Vexa Indexer"; xdotool key F1; sleep 2; shot indexer-manual; stop

# 2. An index of 400 small documents (20 pages), searched for two words they all hold.
mkdir -p "$home/docs"
for i in $(seq -w 1 400); do
  printf 'Note %s about apple trees and the orchard, apple %s\n' "$i" "$i" > "$home/docs/note$i.txt"
done
profile docs "$home/docs.db" "$home/docs" "My notes"
console_run docs
start "$bin/xvexadoc"; sleep 8
focus "VexaDoc"
xdotool type --delay 40 "apple tree"; xdotool key Return; sleep 4
shot search-results
# Page 10 through its link in the upper page list (the window is centred on the screen,
# there is no window manager): "1 ..." and "... 20" both show. Then the list at the end.
xdotool mousemove 582 288 click 1; sleep 3
shot search-results-page10
xdotool mousemove 1040 700 click 1 key End; sleep 2
shot search-results-bottom
stop

# 3. A failed run (the index file is not an index) and a cancelled one (a large folder,
#    stopped with TERM as the console run allows).
printf 'not an index' > "$home/broken.db"
profile broken "$home/broken.db" "$home/docs" "Broken index"
console_run broken
mkdir -p "$home/many"
(cd "$home/many" && seq 1 30000 | sed 's/.*/word& apple pear plum/' | split -l 1 -a 5 --additional-suffix=.txt - f)
profile stopped "$home/stopped.db" "$home/many" "Stopped run"
env -u DISPLAY "$bin/xvexai" -run stopped >/dev/null 2>&1 & run=$!
sleep 2; kill -TERM "$run" 2>/dev/null || true; wait "$run" 2>/dev/null || true
start "$bin/xvexai"; sleep 3
focus "Vexa Indexer"
xdotool key Down Down; sleep 1
shot indexer-after-runs
xdotool key Up Up; sleep 1  # the failed run's row: its error in full below the list
shot indexer-after-failed-run
stop
