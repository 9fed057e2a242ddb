#!/usr/bin/env bash
# The live stream's ingest rate: our client against the Node socket.io-client, same service, same run.
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/js/stream-ingest.js --bin build-release/velmora-stream-bench --count "${STREAM_BENCH_COUNT:-200000}"
