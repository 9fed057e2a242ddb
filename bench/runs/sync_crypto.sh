#!/usr/bin/env bash
# The sync formats: our sealing, opening and canonical JSON against Node's crypto on the same data.
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=build-release/bench/sync_crypto_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin" --dump "$work"
"$bin" --benchmark_format=json --benchmark_out="$work/ours.json" --benchmark_out_format=json >/dev/null 2>"$work/ours.err"
node bench/js/sync-crypto-peer.js "$work" >"$work/node.json"
node -e '
const fs = require("fs");
const ours = JSON.parse(fs.readFileSync(process.argv[1], "utf8")).benchmarks;
const peer = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const scale = { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 };
console.log(`plaintext of the 1 MB project: ${peer.plaintextBytes} bytes`);
console.log("operation                        ours ms/op   node ms/op   node/ours");
for (const b of ours) {
  const mine = b.real_time * scale[b.time_unit];
  const theirs = peer[b.name];
  console.log(`${b.name.padEnd(32)} ${mine.toFixed(3).padStart(10)}   ${theirs.toFixed(3).padStart(10)}   ${(theirs / mine).toFixed(2).padStart(9)}`);
}
console.log(`peak resident memory: node ${peer.peakRssMB.toFixed(1)} MB`);
' "$work/ours.json" "$work/node.json"
grep "peak resident" "$work/ours.err" | sed "s/^/ours: /"
