// The peers of the documentation exchange benchmark, each timed in process (median of runs):
//   openapi   openapi-to-postmanv2 converting our OpenAPI document
//   postman   postman-collection loading our collection (JSON.parse + new Collection)
// Usage: node docs-exchange-peers.js openapi|postman FILE [RUNS]
// Prints one JSON line: {"peer", "medianMs", "maxRssMb"}.
'use strict';

const fs = require('fs');

async function once(kind, text) {
  if (kind === 'openapi') {
    const converter = require('openapi-to-postmanv2');
    return new Promise((resolve, reject) => {
      converter.convert({ type: 'string', data: text }, {}, (error, result) => {
        if (error) return reject(error);
        if (!result.result) return reject(new Error(result.reason));
        resolve(result.output[0].data);
      });
    });
  }
  const { Collection } = require('postman-collection');
  return new Collection(JSON.parse(text));
}

async function main() {
  const [kind, file, runsText] = process.argv.slice(2);
  const runs = Number(runsText || 5);
  const text = fs.readFileSync(file, 'utf8');
  await once(kind, text); // warm-up: module loading and JIT
  const times = [];
  for (let i = 0; i < runs; i++) {
    const start = process.hrtime.bigint();
    await once(kind, text);
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  times.sort((a, b) => a - b);
  const peer = kind === 'openapi' ? 'openapi-to-postmanv2 convert' : 'postman-collection load';
  console.log(JSON.stringify({
    peer,
    medianMs: Number(times[Math.floor(times.length / 2)].toFixed(1)),
    maxRssMb: Number((process.resourceUsage().maxRSS / 1024).toFixed(1)),
  }));
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
