'use strict';
// An independent implementation of the sync formats over Node's crypto, for cross-checks.
// Reads a JSON array of operations on stdin and writes a JSON array of results.
const crypto = require('node:crypto');

// Written directly: rebuilding a sorted object would let JS put integer-like names first.
// Array.prototype.sort compares UTF-16 code units.
const canon = (v) =>
  Array.isArray(v)
    ? '[' + v.map(canon).join(',') + ']'
    : v !== null && typeof v === 'object'
      ? '{' + Object.keys(v).sort().map((k) => JSON.stringify(k) + ':' + canon(v[k])).join(',') + '}'
      : JSON.stringify(v);
const b64uPad = (b) => b.toString('base64').replace(/\+/g, '-').replace(/\//g, '_');
const fromB64 = (s) => Buffer.from(s.replace(/-/g, '+').replace(/_/g, '/'), 'base64');
const keyBytes = (text) => fromB64(text);

function seal(op, nonce) {
  const c = crypto.createCipheriv('aes-256-gcm', keyBytes(op.key), nonce);
  c.setAAD(Buffer.from(op.aad, 'utf8'));
  const ct = Buffer.concat([c.update(Buffer.from(canon(op.value), 'utf8')), c.final()]);
  return JSON.stringify({ v: 1, alg: 'A256GCM', n: b64uPad(nonce), c: b64uPad(ct), m: b64uPad(c.getAuthTag()) });
}

function open(op) {
  const e = JSON.parse(op.envelope);
  const tag = fromB64(e.m);
  if (tag.length !== 16) return { error: 'tag length' };
  const d = crypto.createDecipheriv('aes-256-gcm', keyBytes(op.key), fromB64(e.n));
  d.setAAD(Buffer.from(op.aad, 'utf8'));
  d.setAuthTag(tag);
  try {
    const pt = Buffer.concat([d.update(fromB64(e.c)), d.final()]).toString('utf8');
    return { plain: canon(JSON.parse(pt)) };
  } catch {
    return { error: 'auth' };
  }
}

function run(op) {
  switch (op.op) {
    case 'canonical':
      return { text: canon(op.value) };
    case 'hash':
      return { hash: crypto.createHash('sha256').update(Buffer.from(op.prefix + canon(op.value), 'utf8')).digest('hex') };
    case 'seal':
      return { envelope: seal(op, fromB64(op.nonce)) };
    case 'sealRandom':
      return { envelope: seal(op, crypto.randomBytes(12)) };
    case 'open':
      return open(op);
    default:
      return { error: 'unknown op' };
  }
}

const chunks = [];
process.stdin.on('data', (c) => chunks.push(c));
process.stdin.on('end', () => {
  const ops = JSON.parse(Buffer.concat(chunks).toString('utf8'));
  process.stdout.write(JSON.stringify(ops.map(run)));
});
