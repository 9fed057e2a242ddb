'use strict';
// Node's crypto doing the sync formats' work on the sample data of sync_crypto_bench:
// canonical JSON, AES-256-GCM sealing and opening with the envelope, timed per operation.
//   node bench/js/sync-crypto-peer.js <folder written by sync_crypto_bench --dump>
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const dir = process.argv[2];
const read = (name) => fs.readFileSync(path.join(dir, name), 'utf8');
const megabyte = JSON.parse(read('megabyte.json'));
const large = JSON.parse(read('large.json'));
const key = Buffer.from(read('key.hex'), 'hex');
const aad = Buffer.from(read('aad.txt'), 'utf8');

const canon = (v) =>
  Array.isArray(v)
    ? '[' + v.map(canon).join(',') + ']'
    : v !== null && typeof v === 'object'
      ? '{' + Object.keys(v).sort().map((k) => JSON.stringify(k) + ':' + canon(v[k])).join(',') + '}'
      : JSON.stringify(v);
const b64uPad = (b) => b.toString('base64').replace(/\+/g, '-').replace(/\//g, '_');
const fromB64 = (s) => Buffer.from(s.replace(/-/g, '+').replace(/_/g, '/'), 'base64');

function seal(obj) {
  const nonce = crypto.randomBytes(12);
  const c = crypto.createCipheriv('aes-256-gcm', key, nonce);
  c.setAAD(aad);
  const ct = Buffer.concat([c.update(Buffer.from(canon(obj), 'utf8')), c.final()]);
  return JSON.stringify({ v: 1, alg: 'A256GCM', n: b64uPad(nonce), c: b64uPad(ct), m: b64uPad(c.getAuthTag()) });
}

function open(text) {
  const e = JSON.parse(text);
  const d = crypto.createDecipheriv('aes-256-gcm', key, fromB64(e.n));
  d.setAAD(aad);
  d.setAuthTag(fromB64(e.m));
  return JSON.parse(Buffer.concat([d.update(fromB64(e.c)), d.final()]).toString('utf8'));
}

// Repeats the operation for at least half a second after a warm-up; milliseconds per operation.
function time(fn) {
  for (let i = 0; i < 3; i++) fn();
  let n = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0n;
  while (elapsed < 500_000_000n || n < 5) {
    fn();
    n++;
    elapsed = process.hrtime.bigint() - start;
  }
  return Number(elapsed) / 1e6 / n;
}

const envelope = seal(megabyte);
let peakRss = process.memoryUsage().rss;
const sample = (fn) => () => {
  fn();
  peakRss = Math.max(peakRss, process.memoryUsage().rss);
};
const result = {
  BM_SealMegabyteProject: time(sample(() => seal(megabyte))),
  BM_OpenMegabyteProject: time(sample(() => open(envelope))),
  BM_CanonicalJson5000Requests: time(sample(() => canon(large))),
  plaintextBytes: Buffer.byteLength(canon(megabyte), 'utf8'),
  peakRssMB: peakRss / 1048576,
};
process.stdout.write(JSON.stringify(result));
