#!/usr/bin/env bash
# The mock server under load: wrk on loopback (4 threads, 64 connections) against GET /user/{id}
# answering the id and six generated fields, served in turn by velmora-mock-serve, by the npm
# @mockoon/cli with the same route in faker templates, and by a bare node:http server; then
# POST /users with a 10 KB body checked field by field, by velmora-mock-serve and the bare
# node:http server checking the same by hand; then velmora-mock-serve alone with 10,000 routes
# before the measured one, and beside a flood of malformed requests (MOCK_BENCH_FLOOD a second,
# each on a new connection). Ours and the bare node:http server are measured with the server on one
# core and again on two (MOCK_BENCH_CORES, "1 2"; the last cores of the machine, never core 0,
# where CI runs); wrk runs on four cores below them; the other cases run on one core. Ours and
# the bare node:http server take turns for MOCK_BENCH_ROUNDS rounds (3), each going first in turn:
# on a shared machine one run of each swings by a third, so the rows show the median round and the
# ratios are the medians of the rounds' ratios. Last, clients that never read: for each N of
# MOCK_BENCH_SLOW ("0 40 100"), a fresh velmora-mock-serve, N connections each sending POST /users
# with 209,000 wrong items (836 KB) and reading nothing, and GET /user/42 timed on another
# connection until every body is answered, and the server's memory then. MOCK_BENCH_ONLY=slow runs that case alone;
# MOCK_BENCH_ONLY=get or post runs only the rounds of ours and node-http for GET or for the POST, and
# prints each round with the share of its core the server had and the share it spent waiting for
# it (the main thread, from /proc/PID/schedstat): a low round whose server waited is a busy core,
# not a server that stalled. MOCK_BENCH_SERVER names another velmora-mock-serve to measure, and
# MOCK_BENCH_SERVER_ARGS adds to its command line (e.g. "--paths pool"). With MOCK_BENCH_ONLY=get
# or post, MOCK_BENCH_CONNECTIONS ("64") gives the connection counts to run at, and
# MOCK_BENCH_BASELINE names another velmora-mock-serve taking its turn in each round beside them
# (an earlier build, to measure a change side by side).
# Then connections that hold places at the 1,000-connection cap: for each KIND of MOCK_BENCH_HOLD
# ("head body idle half"), a fresh velmora-mock-serve and 1,100 clients trickling a request head
# or a body a byte every 200 ms (reopening when cut), or 1,000 idle or half-closed connections,
# with GET /user/42 timed beside them, three honest slow clients (a keep-alive one idling 1-3 s
# between requests, a 24 KB upload at 1.2 KB/s, a request sent 50 ms after connecting; the upload
# needs MOCK_BENCH_SECONDS of 21 or more) and the server's CPU meanwhile (MOCK_BENCH_ONLY=hold
# runs that case alone).
set -euo pipefail
cd "$(dirname "$0")/../.."
ours="${MOCK_BENCH_SERVER:-build-release/velmora-mock-serve}"
read -r -a ours_args <<<"${MOCK_BENCH_SERVER_ARGS:-}"
baseline="${MOCK_BENCH_BASELINE:-}"
core_counts="${MOCK_BENCH_CORES:-1 2}"
connection_counts="${MOCK_BENCH_CONNECTIONS:-64}"
conns=64
mockoon=bench/js/node_modules/.bin/mockoon-cli
duration="${MOCK_BENCH_SECONDS:-10}"
flood_rate="${MOCK_BENCH_FLOOD:-200}"
rounds="${MOCK_BENCH_ROUNDS:-3}"
slow_readers="${MOCK_BENCH_SLOW:-0 40 100}"
hold_kinds="${MOCK_BENCH_HOLD:-head body idle half}"
only="${MOCK_BENCH_ONLY:-}"
work=$(mktemp -d)
server_pid=""
stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}
cleanup() {
  if [ -n "$server_pid" ]; then stop_server; fi
  rm -rf "$work"
}
trap cleanup EXIT

cores=$(nproc)
# set_cores N: the server on the machine's last N cores, the load on the four below them (on a
# small machine, whatever is left besides core 0 where there is any).
set_cores() {
  local n=$1 first
  first=$((cores - n))
  [ "$first" -ge 1 ] || first=$((cores > 1 ? 1 : 0))
  server_core=$first-$((cores - 1))
  if [ "$first" -ge 5 ]; then load_cores=$((first - 4))-$((first - 1));
  elif [ "$first" -ge 2 ]; then load_cores=1-$((first - 1)); else load_cores=$server_core; fi
}
set_cores 1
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

# run NAME PORT [SCRIPT]: warms and measures GET /user/42 (or, with a wrk script, what it sends)
# and leaves the wrk summary in $work/NAME.wrk (NAME.json may be a project file).
run() {
  local name=$1 port=$2 script=${3:-bench/runs/wrk_summary.lua} target=/user/42
  [ "$script" = bench/runs/post_users.lua ] && target=/users
  setsid -w taskset -c "$load_cores" wrk -t4 -c"$conns" -d2s -s "$script" "http://127.0.0.1:$port$target" >/dev/null
  local before after
  before=$(cat "/proc/$server_pid/schedstat")
  setsid -w taskset -c "$load_cores" wrk -t4 -c"$conns" -d"${duration}s" -s "$script" \
    "http://127.0.0.1:$port$target" | tail -1 >"$work/$name.wrk"
  after=$(cat "/proc/$server_pid/schedstat")
  # nanoseconds on the core and waiting for it during the measured run
  echo "$before $after" | awk '{print $4 - $1, $5 - $2}' >"$work/$name.sched"
}

# measure NAME PORT-OR-EMPTY COMMAND...: starts the server on its core, measures it (GET, and for
# velmora and node-http the validated POST too), stops it, and leaves the peak memory beside.
measure() {
  local name=$1 port=$2
  shift 2
  setsid taskset -c "$server_core" "$@" >"$work/$name.out" 2>/dev/null &
  server_pid=$!
  port=$(wait_ready "$work/$name.out" "$port")
  echo "$name: $(curl -s "http://127.0.0.1:$port/user/42")"
  case $name in
  velmora | velmora-base | node-http)
    if [ "$only" != get ]; then
      echo "$name POST /users: $(curl -s -H 'Content-Type: application/json' --data-binary "@$work/users-body.json" "http://127.0.0.1:$port/users")"
      run "$name-post" "$port" bench/runs/post_users.lua
    fi
    ;;
  velmora-flood)
    setsid node bench/js/mock-server-peers.js flood "$port" "$flood_rate" "$((duration + 2))" >"$work/flood.out" &
    ;;
  esac
  if [ "$only" != post ]; then run "$name" "$port"; fi
  awk '/^VmHWM/ {print $2}' "/proc/$server_pid/status" >"$work/$name.rss"
  stop_server
  wait
}

# keep_round NAME R: files NAME's results of this round under NAME.R.
keep_round() {
  local f
  for f in "$work/$1.wrk" "$work/$1.rss" "$work/$1.sched" "$work/$1-post.wrk" "$work/$1-post.sched"; do
    if [ -f "$f" ]; then mv "$f" "${f%.*}.$2.${f##*.}"; fi
  done
}

# start_ours OUT ERR: our server on its core on a free port, its output to OUT and ERR; sets
# server_pid, and the caller's port once it listens.
start_ours() {
  setsid taskset -c "$server_core" "$ours" "${ours_args[@]}" --project "$work/velmora.json" --port 0 >"$1" 2>"$2" &
  server_pid=$!
  port=$(wait_ready "$1")
}

# slow_readers N: the server's memory and a GET's time beside N clients that never read.
slow_readers() {
  local n=$1 port
  start_ours "$work/slow-$n.out" "$work/slow-$n.log"
  setsid -w taskset -c "$load_cores" node bench/js/mock-server-peers.js slow "$port" "$server_pid" "$n" "$work/slow-$n.log" \
    >"$work/slow-$n.json"
  stop_server
}

report_slow_readers() {
  echo "clients that never read, each POST /users with 209,000 wrong items; GET /user/42 beside them"
  echo "clients answered  seconds   GETs   first ms     p50 ms     max ms    RSS MB   peak MB"
  local n
  for n in $slow_readers; do
    node -e '
const v = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
const f = (x, w) => x.toFixed(1).padStart(w);
console.log(`${String(v.clients).padStart(7)} ${String(v.answered).padStart(8)} ${f(v.seconds, 8)} ${String(v.gets).padStart(6)} ${f(v.getFirstMs, 10)} ${f(v.getP50Ms, 10)} ${f(v.getMaxMs, 10)} ${f(v.rssMB, 9)} ${f(v.peakMB, 9)}`);
' "$work/slow-$n.json"
  done
}

# hold KIND: a GET's time and the server's CPU beside connections of one kind at the cap.
hold() {
  local kind=$1 n=1100 port
  case $kind in idle | half) n=1000 ;; esac
  start_ours "$work/hold-$kind.out" /dev/null
  setsid -w taskset -c "$load_cores" node bench/js/mock-server-peers.js hold "$port" "$server_pid" "$n" "$kind" \
    "$duration" >"$work/hold-$kind.json"
  stop_server
}

report_hold() {
  echo "connections holding places at the cap (1,000); GET /user/42 one after another beside them for ${duration}s"
  echo "honest clients beside them: keep-alive idle 1-3 s (requests cut/tried), a 24 KB upload at 1.2 KB/s"
  echo "(bytes sent, answered), a request 50 ms after connecting (cut or refused/tried)"
  echo "kind    clients  reopened   GETs  failed     p50 ms     max ms  server CPU%   RSS MB  keep-alive    upload    late"
  local kind
  for kind in $hold_kinds; do
    node -e '
const v = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
const f = (x, w) => (x === null ? "-" : x.toFixed(1)).padStart(w);
const upload = `${v.uploadSent}${v.uploadAnswered ? "" : " cut"}`;
console.log(`${v.kind.padEnd(6)} ${String(v.clients).padStart(8)} ${String(v.reopened).padStart(9)} ${String(v.gets).padStart(6)} ${String(v.failed).padStart(7)} ${f(v.getP50Ms, 10)} ${f(v.getMaxMs, 10)} ${f(v.serverCpuPct, 12)} ${f(v.rssMB, 8)} ${`${v.keepAliveCut}/${v.keepAliveTries}`.padStart(11)} ${upload.padStart(9)} ${`${v.lateRefused}/${v.lateTries}`.padStart(7)}`);
' "$work/hold-$kind.json"
  done
}

if [ "$only" = hold ]; then
  for kind in $hold_kinds; do hold "$kind"; done
  report_hold
  exit 0
fi

if [ "$only" = slow ]; then
  for n in $slow_readers; do slow_readers "$n"; done
  report_slow_readers
  exit 0
fi

export USERS_BODY="$work/users-body.json"
# rounds N [KEY]: the rounds of ours and node-http (and the baseline, when given) with the server
# on N cores, kept under NAME.KEY.R (KEY is N unless given); each round starts one side later.
rounds_on() {
  local n=$1 key=${2:-$1} r side sides
  sides=(velmora node-http)
  [ -n "$baseline" ] && sides+=(velmora-base)
  set_cores "$n"
  for r in $(seq "$rounds"); do
    for i in $(seq 0 $((${#sides[@]} - 1))); do
      side=${sides[$(((i + r - 1) % ${#sides[@]}))]}
      case $side in
      velmora) measure velmora "" "$ours" "${ours_args[@]}" --project "$work/velmora.json" --port 0 ;;
      velmora-base) measure velmora-base "" "$baseline" --project "$work/velmora.json" --port 0 ;;
      *) measure node-http "" node bench/js/mock-server-peers.js bare ;;
      esac
      keep_round "$side" "$key.$r"
    done
  done
  set_cores 1
}

# report_rounds N WHAT [KEY]: each round of GET (or of the POST) with the server on N cores.
report_rounds() {
  local n=$1 what=$2 key=${3:-$1}
  echo "server on $n core(s) (taskset -c $(set_cores "$n"; echo "$server_core")), load on $(set_cores "$n"; echo "$load_cores")"
  node -e '
const fs = require("fs");
const [dir, duration, rounds, only, n, key, conns, base] = process.argv.slice(1);
const suffix = only === "post" ? "-post" : "";
const read = (n) => JSON.parse(fs.readFileSync(`${dir}/${n}.wrk`, "utf8"));
const sched = (n) => fs.readFileSync(`${dir}/${n}.sched`, "utf8").trim().split(/\s+/).map(Number);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pct = (ns) => ((100 * ns) / (Number(duration) * 1e9)).toFixed(0).padStart(3);
console.log(`${only === "post" ? "POST /users, 10 KB validated" : "GET /user/42"}: wrk -t4 -c${conns} -d${duration}s, each server on ${n} core(s); per round (first side rotates)`);
console.log("round   velmora r/s   p99 ms  core% wait%   node-http r/s   p99 ms  core% wait%   ratio" + (base ? "   baseline r/s   p99 ms" : ""));
const ratios = [], rps = [], nodeRps = [], baseRps = [];
for (let k = 1; k <= Number(rounds); ++k) {
  const a = read(`velmora${suffix}.${key}.${k}`), b = read(`node-http${suffix}.${key}.${k}`);
  const sa = sched(`velmora${suffix}.${key}.${k}`), sb = sched(`node-http${suffix}.${key}.${k}`);
  const ratio = a.rps / b.rps;
  ratios.push(ratio);
  rps.push(a.rps);
  nodeRps.push(b.rps);
  let extra = "";
  if (base) {
    const c = read(`velmora-base${suffix}.${key}.${k}`);
    baseRps.push(c.rps);
    extra = ` ${c.rps.toFixed(0).padStart(14)} ${(c.p99us / 1000).toFixed(1).padStart(8)}`;
  }
  console.log(`${String(k).padStart(5)} ${a.rps.toFixed(0).padStart(13)} ${(a.p99us / 1000).toFixed(1).padStart(8)}  ${pct(sa[0])}  ${pct(sa[1])}  ${b.rps.toFixed(0).padStart(14)} ${(b.p99us / 1000).toFixed(1).padStart(8)}  ${pct(sb[0])}  ${pct(sb[1])}  ${ratio.toFixed(2).padStart(6)}${extra}`);
}
const m = median(ratios);
console.log(`velmora/node-http median ${m.toFixed(2)}x, lowest ${Math.min(...ratios).toFixed(2)}x (${(Math.min(...ratios) / m).toFixed(2)} of the median), rounds below 0.8x the median: ${ratios.filter((r) => r < 0.8 * m).length} of ${ratios.length}`);
console.log(`medians: velmora ${median(rps).toFixed(0)} r/s, node-http ${median(nodeRps).toFixed(0)} r/s` + (base ? `, baseline ${median(baseRps).toFixed(0)} r/s` : ""));
' "$work" "$duration" "$rounds" "$what" "$n" "$key" "$conns" "$baseline"
}

load_before=$(uptime | sed 's/.*load average: //')
if [ "$only" = get ] || [ "$only" = post ]; then
  # Rounds for each number of connections, kept under NAME.N-cC.R.
  for conns in $connection_counts; do
    for n in $core_counts; do rounds_on "$n" "$n-c$conns"; done
  done
  echo "load before and after: $load_before / $(uptime | sed 's/.*load average: //')"
  for conns in $connection_counts; do
    for n in $core_counts; do report_rounds "$n" "$only" "$n-c$conns"; done
  done
  exit 0
fi
for n in $core_counts; do rounds_on "$n"; done
mockoon_port=$(node bench/js/mock-server-peers.js port)
measure mockoon "$mockoon_port" "$mockoon" start -d "$work/mockoon.json" -p "$mockoon_port" -l 127.0.0.1 \
  --disable-log-to-file --disable-admin-api
measure velmora-10k-routes "" "$ours" "${ours_args[@]}" --project "$work/many-routes.json" --port 0
measure velmora-flood "" "$ours" "${ours_args[@]}" --project "$work/velmora.json" --port 0
echo "beside the flood: $(cat "$work/flood.out")"
for n in $slow_readers; do slow_readers "$n"; done
for kind in $hold_kinds; do hold "$kind"; done

for n in $core_counts; do
  node -e '
const fs = require("fs");
const [dir, duration, cores, rounds, serverCores] = process.argv.slice(1);
const read = (n) => ({
  ...JSON.parse(fs.readFileSync(`${dir}/${n}.wrk`, "utf8")),
  rssMB: Number(fs.existsSync(`${dir}/${n}.rss`) ? fs.readFileSync(`${dir}/${n}.rss`, "utf8") : NaN) / 1024,
});
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const rounds_ = Array.from({ length: Number(rounds) }, (_, i) => i + 1);
const per = Object.fromEntries(["velmora", "node-http", "velmora-post", "node-http-post"].map((n) => [n,
  rounds_.map((k) => read(`${n}.${serverCores}.${k}`))]));
// The round of median requests/s stands for its server; the peak memory of the GET run goes with it.
const middle = (runs) => runs.find((v) => v.rps === median(runs.map((x) => x.rps)));
const r = {
  velmora: middle(per.velmora), mockoon: read("mockoon"), "node-http": middle(per["node-http"]),
  "velmora-post": middle(per["velmora-post"]), "node-http-post": middle(per["node-http-post"]),
  "velmora-10k-routes": read("velmora-10k-routes"), "velmora-flood": read("velmora-flood"),
};
const ms = (us) => (us / 1000).toFixed(2);
console.log(`wrk -t4 -c64 -d${duration}s, GET /user/42 (-post: POST /users, 10 KB validated); ours and node-http on ${serverCores} core(s), median of ${rounds} rounds; the others on one core (${cores} cores here)`);
console.log("server               requests/s     p50 ms     p99 ms   peak MB   non-2xx/socket errors");
for (const [n, v] of Object.entries(r)) {
  console.log(`${n.padEnd(18)} ${v.rps.toFixed(0).padStart(12)} ${ms(v.p50us).padStart(10)} ${ms(v.p99us).padStart(10)} ${v.rssMB.toFixed(1).padStart(9)}   ${v.non2xx}/${v.socketErrors}`);
}
const ratio = (a, b) => (a / b).toFixed(2);
const paired = (a, b) => rounds_.map((_, i) => per[a][i].rps / per[b][i].rps);
const show = (xs) => `${median(xs).toFixed(2)}x (rounds: ${xs.map((x) => x.toFixed(2)).join(", ")})`;
console.log(`requests/s  velmora/mockoon ${ratio(r.velmora.rps, r.mockoon.rps)}x, velmora/node-http ${show(paired("velmora", "node-http"))}`);
console.log(`POST /users velmora/node-http ${show(paired("velmora-post", "node-http-post"))}`);
console.log(`GET         10,000 routes/1 route ${ratio(r["velmora-10k-routes"].rps, r.velmora.rps)}x, beside the flood/alone ${ratio(r["velmora-flood"].rps, r.velmora.rps)}x`);
console.log(`p99         mockoon/velmora ${ratio(r.mockoon.p99us, r.velmora.p99us)}x, node-http/velmora ${ratio(r["node-http"].p99us, r.velmora.p99us)}x`);
' "$work" "$duration" "$cores" "$rounds" "$n"
done
report_slow_readers
report_hold
