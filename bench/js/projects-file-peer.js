// The peer of the projects file's open: node reading the file and parsing it with JSON.parse,
// the least any reader of the same text does. Prints {"medianMs", "runs"} as JSON.
//   node projects-file-peer.js <file> [runs]
"use strict";
const fs = require("fs");

const [file, runsText] = process.argv.slice(2);
const runs = Number(runsText || 5);
const times = [];
let projects = 0;
for (let i = 0; i < runs; i++) {
  const start = process.hrtime.bigint();
  const list = JSON.parse(fs.readFileSync(file, "utf8"));
  times.push(Number(process.hrtime.bigint() - start) / 1e6);
  projects = list.length;
}
times.sort((a, b) => a - b);
console.log(JSON.stringify({ medianMs: Number(times[Math.floor(times.length / 2)].toFixed(1)), runs, projects }));
