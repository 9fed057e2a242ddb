#!/usr/bin/env bash
# The Postman exchange as a user runs it, each side a whole process from start to exit, same run:
# our command-line tool importing a collection of about 38 MB and exporting the project it was
# made from, against node with postman-collection loading the collection and writing it back, and
# building the project's collection with the SDK and writing it (bench/js/docs-exchange-process.js).
# Times: the median of RUNS (5) wall-clock runs of each; peak memory of each as a whole process.
#   bench/runs/docs_exchange_process.sh [REQUESTS] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/../.."
requests=${1:-9800}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=build-release

"$bin/bench/docs_exchange_bench" --make-project "$work/project.json" "$requests"
"$bin/velmora-docs-convert" postman "$work/project.json" >"$work/postman.json"

# Median wall-clock milliseconds and peak MB of RUNS runs of a command (its output dropped).
measure() {
  local times=() peaks=() start end
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000000 )))
    peaks+=("$(tail -1 "$work/rss")")
  done
  local t p
  t=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
  p=$(printf '%s\n' "${peaks[@]}" | sort -n | tail -1)
  echo "$t $(( p / 1024 ))"
}

row() { # what ours_ms ours_mb peer_ms peer_mb
  awk -v w="$1" -v om="$2" -v or="$3" -v pm="$4" -v pr="$5" 'BEGIN {
    printf "%-36s ours %6d ms %5d MB   peer %6d ms %5d MB   ours %.1fx faster\n", w, om, or, pm, pr, pm / om }'
}

echo "collection: $(stat -c %s "$work/postman.json") bytes, project: $(stat -c %s "$work/project.json") bytes ($requests requests)"
read -r oi ri < <(measure "$bin/velmora-docs-convert" import-postman "$work/postman.json")
read -r pi qi < <(measure node bench/js/docs-exchange-process.js import "$work/postman.json")
row "Postman import, whole process" "$oi" "$ri" "$pi" "$qi"
read -r oe re < <(measure "$bin/velmora-docs-convert" postman "$work/project.json")
read -r pe qe < <(measure node bench/js/docs-exchange-process.js export "$work/project.json")
row "Postman export, whole process" "$oe" "$re" "$pe" "$qe"
