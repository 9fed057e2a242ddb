#!/usr/bin/env bash
# The mock server under load: wrk on loopback (4 threads, 64 connections) against GET /user/{id}
# answering the id and six generated fields, served in turn by velmora-mock-serve, by the npm
# @mockoon/cli with the same route in faker templates, and by a bare node:http server. Each server
# runs alone on one core; wrk runs on other cores.
set -euo pipefail
cd "$(dirname "$0")/../.."
ours=build-release/velmora-mock-serve
mockoon=bench/js/node_modules/.bin/mockoon-cli
duration="${MOCK_BENCH_SECONDS:-10}"
work=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

cores=$(nproc)
server_core=0
if [ "$cores" -ge 6 ]; then load_cores=1-4; elif [ "$cores" -ge 3 ]; then load_cores=1-$((cores - 1)); else load_cores=1; fi
node bench/js/mock-server-peers.js files "$work"

# Waits until the server answers on its port; the port comes from a "listening on" line in the
# given log, or is given.
wait_ready() {
  local log=$1 port=${2:-}
  for _ in $(seq 1 300); do
    if [ -z "$port" ]; then
      port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log" | head -1)
    fi
    if [ -n "$port" ] && curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$port/user/1"; then
      echo "$port"
      return 0
    fi
    sleep 0.1
  done
  echo "server did not start; its output:" >&2
  cat "$log" >&2
  return 1
}

# measure NAME PORT-OR-EMPTY COMMAND...: starts the server on its core, warms it, measures it,
# stops it, and leaves the wrk summary in $work/NAME.json.
measure() {
  local name=$1 port=$2
  shift 2
  taskset -c "$server_core" "$@" >"$work/$name.out" 2>/dev/null &
  server_pid=$!
  port=$(wait_ready "$work/$name.out" "$port")
  echo "$name: $(curl -s "http://127.0.0.1:$port/user/42")"
  taskset -c "$load_cores" wrk -t4 -c64 -d2s "http://127.0.0.1:$port/user/42" >/dev/null
  taskset -c "$load_cores" wrk -t4 -c64 -d"${duration}s" -s bench/runs/wrk_summary.lua \
    "http://127.0.0.1:$port/user/42" | tail -1 >"$work/$name.json"
  awk '/^VmHWM/ {print $2}' "/proc/$server_pid/status" >"$work/$name.rss"
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}

measure velmora "" "$ours" --project "$work/velmora.json" --port 0
mockoon_port=$(node bench/js/mock-server-peers.js port)
measure mockoon "$mockoon_port" "$mockoon" start -d "$work/mockoon.json" -p "$mockoon_port" -l 127.0.0.1 \
  --disable-log-to-file --disable-admin-api
measure node-http "" node bench/js/mock-server-peers.js bare

node -e '
const fs = require("fs");
const dir = process.argv[1];
const r = Object.fromEntries(["velmora", "mockoon", "node-http"].map((n) => [n, {
  ...JSON.parse(fs.readFileSync(`${dir}/${n}.json`, "utf8")),
  rssMB: Number(fs.readFileSync(`${dir}/${n}.rss`, "utf8")) / 1024,
}]));
const ms = (us) => (us / 1000).toFixed(2);
console.log(`wrk -t4 -c64 -d${process.argv[2]}s, GET /user/42, each server on one core (${process.argv[3]} cores here)`);
console.log("server               requests/s     p50 ms     p99 ms   peak MB   non-2xx/socket errors");
for (const [n, v] of Object.entries(r)) {
  console.log(`${n.padEnd(18)} ${v.rps.toFixed(0).padStart(12)} ${ms(v.p50us).padStart(10)} ${ms(v.p99us).padStart(10)} ${v.rssMB.toFixed(1).padStart(9)}   ${v.non2xx}/${v.socketErrors}`);
}
const ratio = (a, b) => (a / b).toFixed(2);
console.log(`requests/s  velmora/mockoon ${ratio(r.velmora.rps, r.mockoon.rps)}x, velmora/node-http ${ratio(r.velmora.rps, r["node-http"].rps)}x`);
console.log(`p99         mockoon/velmora ${ratio(r.mockoon.p99us, r.velmora.p99us)}x, node-http/velmora ${ratio(r["node-http"].p99us, r.velmora.p99us)}x`);
' "$work" "$duration" "$cores"
