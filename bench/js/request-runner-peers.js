#!/usr/bin/env node
'use strict';
// The peers of the request runner benchmark (node built-ins only), on 127.0.0.1:
//   node bench/js/request-runner-peers.js serve
//     prints "port <n>"; GET /download/<bytes> answers that many bytes with their length (with
//     "?chunked", in chunks without it), every other GET a small JSON document
//   node bench/js/request-runner-peers.js fetch <port> <count> keep-alive|fresh
//     <count> sequential GETs with Node's fetch; "fresh" asks for a new connection each time
//     (Connection: close), as every run of our runner opens its own. Prints {"count", "ms", "rps"}.

const http = require('node:http');

const [mode, ...rest] = process.argv.slice(2);

if (mode === 'serve') {
  const body = JSON.stringify({ id: 42, name: 'Benchmark item', tags: ['a', 'b'], active: true, price: 12.5 });
  const block = Buffer.alloc(1 << 20, 'a');
  const server = http.createServer((req, res) => {
    req.resume();
    const download = /^\/download\/(\d+)(\?chunked)?$/.exec(req.url);
    if (download) {
      let left = Number(download[1]);
      const headers = { 'Content-Type': 'application/octet-stream' };
      if (!download[2]) headers['Content-Length'] = left;
      res.writeHead(200, headers);
      const pump = () => {
        while (left > 0) {
          const piece = left >= block.length ? block : block.subarray(0, left);
          left -= piece.length;
          if (!res.write(piece)) return res.once('drain', pump);
        }
        res.end();
      };
      return pump();
    }
    req.on('end', () => {
      res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) });
      res.end(body);
    });
  });
  server.keepAliveTimeout = 5000;
  server.listen(0, '127.0.0.1', () => console.log(`port ${server.address().port}`));
} else if (mode === 'fetch') {
  const [port, count, connection] = rest;
  const url = `http://127.0.0.1:${port}/items/42`;
  const headers = connection === 'fresh' ? { connection: 'close' } : {};
  (async () => {
    for (let i = 0; i < 20; i++) await (await fetch(url, { headers })).arrayBuffer();
    const start = process.hrtime.bigint();
    for (let i = 0; i < Number(count); i++) {
      const res = await fetch(url, { headers });
      await res.arrayBuffer();
      if (res.status !== 200) throw new Error(`status ${res.status}`);
    }
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    console.log(JSON.stringify({ count: Number(count), ms, rps: (Number(count) * 1000) / ms }));
  })().catch((e) => {
    console.error(e);
    process.exit(1);
  });
} else {
  console.error('usage: request-runner-peers.js serve | fetch <port> <count> keep-alive|fresh');
  process.exit(2);
}
