#!/usr/bin/env node
'use strict';
// Local stand-in of the log service: REST, the Socket.IO stream and the sync endpoints on one
// loopback port. State lives in memory for the life of the process.
//
//   node tools/dev-service --port 0 [--demo] [--exit-with-stdin]
//
// Prints "listening on http://127.0.0.1:<port>" once ready. With --exit-with-stdin it ends when
// its standard input closes: a parent that holds the other end of that pipe takes the service
// with it however it ends (a test program that aborts leaves no service behind).

const http = require('node:http');
const { createContext } = require('./lib/context');

function parseArgs(argv) {
  const opts = { port: 0, demo: false, exitWithStdin: false, pingInterval: 25000, pingTimeout: 20000 };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--port') opts.port = Number(argv[++i]);
    else if (a === '--demo') opts.demo = true;
    else if (a === '--exit-with-stdin') opts.exitWithStdin = true;
    else if (a === '--ping-interval') opts.pingInterval = Number(argv[++i]);
    else if (a === '--ping-timeout') opts.pingTimeout = Number(argv[++i]);
    else {
      console.error(`unknown argument: ${a}`);
      process.exit(2);
    }
  }
  if (!Number.isInteger(opts.port) || opts.port < 0 || opts.port > 65535) {
    console.error('--port takes 0..65535');
    process.exit(2);
  }
  return opts;
}

const opts = parseArgs(process.argv.slice(2));
const server = http.createServer();
const ctx = createContext(server, opts);

// Each module adds its routes, events and test switches to the shared context.
for (const name of ['rest', 'stream', 'sync', 'updates', 'demo']) {
  require(`./lib/${name}`)(ctx);
}

server.on('request', (req, res) => ctx.dispatch(req, res));
server.listen(opts.port, '127.0.0.1', () => {
  const { port } = server.address();
  ctx.baseUrl = `http://127.0.0.1:${port}`;
  // What the ready handlers print (the demo's sign-in) comes first: whoever waits for the
  // "listening on" line then has all of it.
  ctx.emit('ready');
  console.log(`listening on ${ctx.baseUrl}`);
});

if (opts.exitWithStdin) {
  process.stdin.on('end', () => process.exit(0));
  process.stdin.on('error', () => process.exit(0));
  process.stdin.resume();
}

for (const sig of ['SIGINT', 'SIGTERM']) {
  process.on(sig, () => {
    server.close();
    process.exit(0);
  });
}
