#!/usr/bin/env node
'use strict';
// The peer of velmora-console-memory-bench: Node receives the same "pushMess" events, parses each
// and keeps the newest `--keep` of them (what the console's history kept under its budget), then
// prints what its resident memory grew by.
//
//   node --expose-gc bench/js/console-memory-peer.js --count 500 --bytes 65536 --shape json --keep 246

const args = process.argv.slice(2);
const opt = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const count = Number(opt('--count', 40));
const bytes = Number(opt('--bytes', 5 * 1024 * 1024));
const json = opt('--shape', 'text') === 'json';
const keep = Number(opt('--keep', count));

// The bench's event, byte for byte.
function eventOf(n) {
  let body;
  if (json) {
    const parts = [];
    let size = '{"items":['.length;
    for (let i = 0; size + 64 < bytes; ++i) {
      const item = `${i ? ',' : ''}{"id":${i},"name":"item ${i}","ok":true}`;
      parts.push(item);
      size += item.length;
    }
    body = `{"items":[${parts.join('')}]}`;
  } else {
    body = `"${'x'.repeat(bytes)}"`;
  }
  return `2["pushMess",{"id":"m${n}","mess":${body},"module":"bench","timestamp":1700000000000}]`;
}

const gc = typeof global.gc === 'function' ? global.gc : () => {};
gc();
const before = process.memoryUsage().rss;
const kept = [];
for (let n = 0; n < count; ++n) {
  const [, message] = JSON.parse(eventOf(n).slice(1));
  kept.unshift(message);
  if (kept.length > keep) kept.pop();
}
gc();
const after = process.memoryUsage().rss;
console.log(JSON.stringify({ kept: kept.length, addedMb: (after - before) / 1048576 }));
