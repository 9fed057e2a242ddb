#!/usr/bin/env node
'use strict';
// Ingest benchmark of the live stream: the local service pushes N messages of about 300 bytes as
// fast as it can, first to velmora-stream-bench (our client), then to the Node socket.io-client.
// Both count from their first message to their last; the ratio is ours over Node's.
//
//   node bench/js/stream-ingest.js --bin build-release/velmora-stream-bench [--count 200000] [--rounds 3]

const { spawn } = require('node:child_process');
const path = require('node:path');
const { io } = require('socket.io-client');

const args = process.argv.slice(2);
const opt = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const bin = opt('--bin', path.join(__dirname, '../../build-release/velmora-stream-bench'));
const count = Number(opt('--count', 200000));
const size = Number(opt('--size', 300));
const root = path.join(__dirname, '../..');

function startService() {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(root, 'tools/dev-service'), '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/listening on (http:\/\/127\.0\.0\.1:\d+)/);
      if (m) resolve({ child, base: m[1] });
    });
    child.on('exit', (code) => reject(new Error(`service exited with ${code}`)));
  });
}

async function post(base, p, body) {
  const res = await fetch(base + p, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  return res.json();
}

function runOurs(base, token) {
  return new Promise((resolve, reject) => {
    const wsUrl = base.replace('http://', 'ws://');
    const child = spawn(bin, ['--url', wsUrl, '--token', token, '--count', String(count)], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (d) => {
      const before = out;
      out += d;
      if (!before.includes('connected\n') && out.includes('connected\n')) {
        post(base, '/__test/flood', { key: 'BENCH', count, size }).catch(reject);
      }
    });
    child.on('exit', (code) => {
      const m = out.match(/received (\d+) in (\d+) ms \((\d+) msg\/s\)/);
      if (code !== 0 || !m) return reject(new Error(`velmora-stream-bench failed (${code}):\n${out}`));
      const mem = out.match(/memory: .*/);
      const cpu = out.match(/cpu (\d+) ms/);
      resolve({ received: Number(m[1]), ms: Number(m[2]), rate: Number(m[3]), cpuMs: cpu ? Number(cpu[1]) : NaN, memory: mem ? mem[0] : '' });
    });
  });
}

function runNode(base, token) {
  return new Promise((resolve, reject) => {
    const socket = io(base, {
      path: '/socket.io/',
      transports: ['websocket'],
      reconnection: false,
      forceNew: true,
      query: { token },
      extraHeaders: { Cookie: `token=${token}`, Origin: base },
    });
    let received = 0;
    let start = 0;
    let cpuStart = null;
    const rssStart = process.memoryUsage().rss;
    socket.on('consumer', () => post(base, '/__test/flood', { key: 'BENCH', count, size }).catch(reject));
    socket.on('pushMess', () => {
      if (received === 0) {
        start = performance.now();
        cpuStart = process.cpuUsage();
      }
      received += 1;
      if (received === count) {
        const ms = Math.round(performance.now() - start);
        const cpu = process.cpuUsage(cpuStart);
        const cpuMs = Math.round((cpu.user + cpu.system) / 1000);
        socket.disconnect();
        const rss = process.memoryUsage().rss;
        resolve({ received, ms, rate: Math.round((received * 1000) / Math.max(ms, 1)), cpuMs, memory: `rss at connect ${Math.round(rssStart / 1024)} KiB, at end ${Math.round(rss / 1024)} KiB` });
      }
    });
    socket.on('connect_error', (e) => reject(e));
  });
}

(async () => {
  const { child, base } = await startService();
  try {
    const { token } = await post(base, '/__test/token', { login: 'bench', consumerKey: 'BENCH' });
    // Rounds alternate who goes first, so neither side always meets a cold or a warm server;
    // the best round of each is reported.
    const rounds = Number(opt('--rounds', 3));
    const ours = [];
    const node = [];
    for (let r = 0; r < rounds; r++) {
      if (r % 2 === 0) {
        ours.push(await runOurs(base, token));
        node.push(await runNode(base, token));
      } else {
        node.push(await runNode(base, token));
        ours.push(await runOurs(base, token));
      }
    }
    const best = (runs) => runs.reduce((a, b) => (b.rate > a.rate ? b : a));
    const o = best(ours);
    const n = best(node);
    // When the service is the slower side both clients only keep pace with it; the CPU each one
    // spends per message tells their own cost apart.
    const perCpuSecond = (r) => Math.round((r.received * 1000) / Math.max(r.cpuMs, 1));
    console.log(`stream ingest, ${count} messages of about ${size} bytes over the web socket, best of ${rounds} rounds`);
    console.log(`  velmora WebSocketService: received ${o.received} in ${o.ms} ms (${o.rate} msg/s), cpu ${o.cpuMs} ms (${perCpuSecond(o)} msg per cpu-s); ${o.memory}`);
    console.log(`  node socket.io-client:    received ${n.received} in ${n.ms} ms (${n.rate} msg/s), cpu ${n.cpuMs} ms (${perCpuSecond(n)} msg per cpu-s); ${n.memory}`);
    console.log(`  all rounds, msg/s: ours ${ours.map((x) => x.rate).join(', ')}; node ${node.map((x) => x.rate).join(', ')}`);
    console.log(`  ratio (ours / node): ${(o.rate / n.rate).toFixed(2)} in msg/s, ${(perCpuSecond(o) / perCpuSecond(n)).toFixed(2)} in msg per cpu-s`);
  } finally {
    child.kill();
  }
})().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
