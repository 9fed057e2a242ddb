#!/usr/bin/env bash
# Export and import of a 5,000-request project: our code against openapi-to-postmanv2 converting
# the exported OpenAPI document and postman-collection loading the exported collection, same run;
# then the import of 200,000 small requests with no folders, the same in folders of 1,000 and a
# list of 200,000 tiny elements, each against postman-collection loading the same file. Run it
# with one core and with all: taskset -c 3 bench/runs/docs_exchange.sh
# Times: ours the median of Google Benchmark repetitions (in process), the peers' median in process; peak memory of
# each as a whole process (ours through the command-line tool).
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=build-release

"$bin/bench/docs_exchange_bench" --make-project "$work/project.json"
"$bin/velmora-docs-convert" openapi "$work/project.json" >"$work/openapi.json"
"$bin/velmora-docs-convert" postman "$work/project.json" >"$work/postman.json"
for shape in flat folders tiny; do
  "$bin/bench/docs_exchange_bench" --make-collection "$shape" "$work/$shape.json"
done

ours=$("$bin/bench/docs_exchange_bench" --benchmark_format=json --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true 2>/dev/null)
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
rss_openapi=$(peak "$bin/velmora-docs-convert" openapi "$work/project.json")
rss_postman=$(peak "$bin/velmora-docs-convert" postman "$work/project.json")
rss_import=$(peak "$bin/velmora-docs-convert" import-postman "$work/postman.json")
peer_openapi=$(node bench/js/docs-exchange-peers.js openapi "$work/openapi.json" 3)
peer_postman=$(node bench/js/docs-exchange-peers.js postman "$work/postman.json" 5)
peer_flat=$(node bench/js/docs-exchange-peers.js postman "$work/flat.json" 1)
peer_folders=$(node bench/js/docs-exchange-peers.js postman "$work/folders.json" 1)
peer_tiny=$(node bench/js/docs-exchange-peers.js postman "$work/tiny.json" 3)

OURS="$ours" RSS="$rss_openapi $rss_postman $rss_import" PEER_OPENAPI="$peer_openapi" PEER_POSTMAN="$peer_postman" \
PEER_FLAT="$peer_flat" PEER_FOLDERS="$peer_folders" PEER_TINY="$peer_tiny" CORES=$(nproc) \
OPENAPI_BYTES=$(stat -c %s "$work/openapi.json") POSTMAN_BYTES=$(stat -c %s "$work/postman.json") node -e '
const ours = Object.fromEntries(JSON.parse(process.env.OURS).benchmarks
  .filter((b) => b.aggregate_name === "median").map((b) => [b.run_name, b.real_time]));
const [rssOpenApi, rssPostman, rssImport] = process.env.RSS.split(" ").map((k) => (k / 1024).toFixed(1));
const po = JSON.parse(process.env.PEER_OPENAPI);
const pp = JSON.parse(process.env.PEER_POSTMAN);
const row = (what, ms, mb, peer) =>
  console.log(`${what.padEnd(44)} ${ms.toFixed(1).padStart(9)} ms ${String(mb).padStart(8)} MB` +
              (peer ? `   peer ${peer.peer}: ${peer.medianMs} ms, ${peer.maxRssMb} MB, ours ${(peer.medianMs / ms).toFixed(1)}x faster` : ""));
console.log(`documents: OpenAPI ${process.env.OPENAPI_BYTES} bytes, Postman ${process.env.POSTMAN_BYTES} bytes; ${process.env.CORES} cores`);
row("export OpenAPI (5,000 requests)", ours.BM_ExportOpenApi5000, rssOpenApi, po);
row("export Postman collection (5,000 requests)", ours.BM_ExportPostman5000, rssPostman, pp);
row("import Postman collection (5,000 requests)", ours.BM_ImportPostman5000, rssImport, pp);
row("import Postman, 200,000 flat", ours.BM_ImportPostmanFlat, "", JSON.parse(process.env.PEER_FLAT));
row("import Postman, 200,000 flat, from a QString", ours.BM_ImportPostmanFlatFromText, "",
    JSON.parse(process.env.PEER_FLAT));
row("import Postman, 200,000 in folders of 1,000", ours.BM_ImportPostmanFolders, "",
    JSON.parse(process.env.PEER_FOLDERS));
row("import Postman, 200,000 null elements", ours.BM_ImportPostmanTiny, "", JSON.parse(process.env.PEER_TINY));
console.log(`flat / folders: ${(ours.BM_ImportPostmanFlat / ours.BM_ImportPostmanFolders).toFixed(2)}x`);
'
