#!/usr/bin/env node
'use strict';
// A real HTTP or HTTPS server for the request runner tests, on 127.0.0.1 (node built-ins only):
//   node tests/js/runner-peer.js http
//   node tests/js/runner-peer.js https CERT.pem KEY.pem
// Prints "port <n>" once listening. Routes:
//   /echo            the request as JSON: method, url, headers, body (text)
//   /form            the body as fetch's Request.formData() reads it: [[name, value] or [name, file name, type, text]]
//   /chunked         a chunked answer written in three pieces
//   /redirect?to=U   302 to U
//   /status/N        an empty answer with status N

const http = require('node:http');
const https = require('node:https');
const fs = require('node:fs');

const [mode, cert, key] = process.argv.slice(2);

async function handle(req, res, body) {
  const url = new URL(req.url, 'http://peer');
  if (url.pathname === '/echo') {
    res.setHeader('Content-Type', 'application/json');
    res.end(JSON.stringify({ method: req.method, url: req.url, headers: req.headers, body: body.toString('utf8') }));
  } else if (url.pathname === '/form') {
    const data = await new Request('http://peer/', { method: 'POST', headers: { 'content-type': req.headers['content-type'] }, body }).formData();
    const out = [];
    for (const [name, value] of data) out.push(typeof value === 'string' ? [name, value] : [name, value.name, value.type, await value.text()]);
    res.setHeader('Content-Type', 'application/json');
    res.end(JSON.stringify(out));
  } else if (url.pathname === '/chunked') {
    res.setHeader('Content-Type', 'text/plain');
    res.write('one ');
    setTimeout(() => { res.write('two '); setTimeout(() => res.end('three'), 20); }, 20);
  } else if (url.pathname === '/redirect') {
    res.writeHead(302, { Location: url.searchParams.get('to') });
    res.end();
  } else if (url.pathname.startsWith('/status/')) {
    res.writeHead(Number(url.pathname.slice(8)));
    res.end();
  } else {
    res.writeHead(404);
    res.end('not found');
  }
}

const serve = (req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => handle(req, res, Buffer.concat(chunks)).catch((e) => {
    res.writeHead(500);
    res.end(String(e));
  }));
};

const server = mode === 'https'
  ? https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) }, serve)
  : http.createServer(serve);
server.listen(0, '127.0.0.1', () => console.log(`port ${server.address().port}`));
