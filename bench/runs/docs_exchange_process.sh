#!/usr/bin/env bash
# The Postman exchange as a user runs it, each side a whole process from start to exit, same run:
# our command-line tool importing a collection of about 38 MB and exporting the project it was
# made from, against node with postman-collection loading the collection and writing it back, and
# building the project's collection with the SDK and writing it (bench/js/docs-exchange-process.js).
# The two sides run by turns, RUNS (5) times each: every ratio is of one run of each made one
# after the other, printed as median (min-max). Peak memory of each as a whole process, also
# against the size of the file read.
#   bench/runs/docs_exchange_process.sh [REQUESTS] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/../.."
requests=${1:-9800}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=${BIN:-build-release}

build-release/bench/docs_exchange_bench --make-project "$work/project.json" "$requests"
"$bin/velmora-docs-convert" postman "$work/project.json" >"$work/postman.json"

# One run: wall-clock milliseconds and peak KB (its output dropped).
once() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000000 )) $(tail -1 "$work/rss")"
}

# what file -- ours... -- peer...: RUNS pairs, then one line of figures.
compare() {
  local what=$1 file=$2; shift 2
  local ours=() peer=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done; shift
  peer=("$@")
  : >"$work/pairs"
  for _ in $(seq "$runs"); do
    echo "$(once "${ours[@]}") $(once "${peer[@]}")" >>"$work/pairs"
  done
  awk -v w="$what" -v bytes="$(stat -c %s "$file")" '
    function median(a, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { n++; om[n] = $1; ok[n] = $2; pm[n] = $3; pk[n] = $4; r[n] = $3 / $1; rr[n] = r[n]
      if ($2 > oMax) oMax = $2; if ($4 > pMax) pMax = $4 }
    END {
      lo = hi = r[1]; for (i = 2; i <= n; i++) { if (r[i] < lo) lo = r[i]; if (r[i] > hi) hi = r[i] }
      printf "%-30s ours %6d ms %5d MB (%.1fx the file)   peer %6d ms %5d MB   ours %.1fx faster (%.1f-%.1f, %d pairs)\n",
        w, median(om, n), oMax / 1024, oMax * 1024 / bytes, median(pm, n), pMax / 1024, median(rr, n), lo, hi, n
    }' "$work/pairs"
}

echo "collection: $(stat -c %s "$work/postman.json") bytes, project: $(stat -c %s "$work/project.json") bytes ($requests requests); load $(cut -d' ' -f1-3 /proc/loadavg)"
compare "Postman import, whole process" "$work/postman.json" \
  "$bin/velmora-docs-convert" import-postman "$work/postman.json" -- \
  node bench/js/docs-exchange-process.js import "$work/postman.json"
compare "Postman export, whole process" "$work/project.json" \
  "$bin/velmora-docs-convert" postman "$work/project.json" -- \
  node bench/js/docs-exchange-process.js export "$work/project.json"
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
