#!/usr/bin/env bash
# Memory and time of the command-line tool on large exchanges, each a whole process: a plain
# collection of REQUESTS (200,000) small requests in folders imported and the project it gives
# exported, 200,000 with no folders imported, and
# a collection of one request with a URL of URL_MB (20) MB of short segments imported and its
# project exported; with RICH=N also the bench's project of N requests of every kind. The inputs
# are made here. BIN names another build's folder to measure.
#   bench/runs/docs_exchange_large.sh [REQUESTS] [URL_MB]
set -euo pipefail
cd "$(dirname "$0")/../.."
requests=${1:-200000}
url_mb=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=${BIN:-build-release}
convert="$bin/velmora-docs-convert"

# what input command...: seconds and peak MB of one run, input and output sizes (the output is
# counted, not kept: the disk is shared).
measure() {
  local what=$1 input=$2 out; shift 2
  out=$( { /usr/bin/time -f "%e %M" -o "$work/time" "$@" | wc -c; } )
  read -r seconds kb <"$work/time"
  awk -v w="$what" -v s="$seconds" -v kb="$kb" -v i="$(stat -c %s "$input")" -v o="$out" 'BEGIN {
    printf "%-34s %7.2f s %7.0f MB peak   in %7.1f MB, out %7.1f MB, peak %.1fx the output\n",
      w, s, kb / 1024, i / 1048576, o / 1048576, kb * 1024 / (o > 0 ? o : 1) }'
}

echo "load $(cut -d' ' -f1-3 /proc/loadavg)"

# Small requests in folders of 1,000, the collection's variables at its end as Postman writes them.
node -e '
const n = Number(process.argv[1]);
const folders = [];
for (let f = 0; f * 1000 < n; f++) {
  const item = [];
  for (let i = f * 1000; i < Math.min(n, (f + 1) * 1000); i++) {
    item.push({name: `Request ${i}`, request: {method: "GET", url: `{{baseUrl}}/items/${i}`}});
  }
  folders.push({name: `Folder ${f}`, item});
}
process.stdout.write(JSON.stringify({info: {name: "Plain"}, item: folders,
  variable: [{key: "baseUrl", value: "https://api.example.test"}]}));' "$requests" >"$work/plain.json"
measure "import Postman ($requests plain)" "$work/plain.json" "$convert" import-postman "$work/plain.json"
"$convert" import-postman "$work/plain.json" >"$work/plain-project.json"
measure "export Postman ($requests plain)" "$work/plain-project.json" "$convert" postman "$work/plain-project.json"
measure "export OpenAPI ($requests plain)" "$work/plain-project.json" "$convert" openapi "$work/plain-project.json"
rm -f "$work/plain.json" "$work/plain-project.json"

# 200,000 small requests with no folders (the bench's own collection).
build-release/bench/docs_exchange_bench --make-collection flat "$work/flat.json"
measure "import Postman (200000 flat)" "$work/flat.json" "$convert" import-postman "$work/flat.json"
rm -f "$work/flat.json"

node -e '
const segments = Math.floor(Number(process.argv[1]) * 1e6 / 2);
process.stdout.write(JSON.stringify({
  info: {name: "Long URL"},
  variable: [{key: "baseUrl", value: "https://api.example.test"}],
  item: [{name: "Long", request: {method: "GET", url: {raw: "{{baseUrl}}" + "/x".repeat(segments)}}}],
}));' "$url_mb" >"$work/long.json"
measure "import Postman (${url_mb} MB URL)" "$work/long.json" "$convert" import-postman "$work/long.json"
"$convert" import-postman "$work/long.json" >"$work/long-project.json"
measure "export Postman (${url_mb} MB URL)" "$work/long-project.json" "$convert" postman "$work/long-project.json"
measure "export OpenAPI (${url_mb} MB URL)" "$work/long-project.json" "$convert" openapi "$work/long-project.json"
rm -f "$work/long.json" "$work/long-project.json"

# The bench's project: requests of every kind, 3.7 KB each as a collection.
if [ "${RICH:-0}" -gt 0 ]; then
  build-release/bench/docs_exchange_bench --make-project "$work/project.json" "$RICH"
  "$convert" postman "$work/project.json" >"$work/collection.json"
  measure "export Postman ($RICH rich)" "$work/project.json" "$convert" postman "$work/project.json"
  measure "export OpenAPI ($RICH rich)" "$work/project.json" "$convert" openapi "$work/project.json"
  measure "import Postman ($RICH rich)" "$work/collection.json" "$convert" import-postman "$work/collection.json"
fi
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
