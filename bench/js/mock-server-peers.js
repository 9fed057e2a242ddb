#!/usr/bin/env node
// The peers of the mock server benchmark, all answering GET /user/{id} with the id and six
// generated fields:
//   node bench/js/mock-server-peers.js files DIR   writes DIR/velmora.json and DIR/mockoon.json
//   node bench/js/mock-server-peers.js bare        serves a bare node:http answer on a free port
//                                                  and prints "listening on 127.0.0.1:<port>"
//   node bench/js/mock-server-peers.js port        prints a free loopback port
'use strict';
const fs = require('fs');
const http = require('http');
const net = require('net');
const path = require('path');

function velmoraProject() {
  const field = (name, type, extra = {}) => ({ name, type, ...extra });
  return {
    schemaVersion: 1,
    name: 'bench',
    port: 3000,
    routes: [{
      id: 'user', name: 'user', method: 'GET', path: '/user/{id}', enabled: true, delayMs: 0,
      validation: { code: 400, message: 'Validation failed' }, requestRequired: false,
      pathParams: [field('id', 'integer')], queryArgs: [], requestHeaders: [], requestFields: [],
      response: {
        type: 'json', code: 200,
        fields: [
          field('id', 'integer', { reference: 'req.params.id' }),
          field('name', 'person.fullName'),
          field('email', 'internet.email'),
          field('city', 'location.city'),
          field('company', 'company.name'),
          field('active', 'boolean'),
          field('createdAt', 'date.past'),
        ],
      },
    }],
    groups: [],
  };
}

function mockoonEnvironment() {
  const uuid = (n) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;
  const body = '{"id":{{urlParam \'id\'}},"name":"{{faker \'person.fullName\'}}",' +
    '"email":"{{faker \'internet.email\'}}","city":"{{faker \'location.city\'}}",' +
    '"company":"{{faker \'company.name\'}}","active":{{faker \'datatype.boolean\'}},' +
    '"createdAt":"{{faker \'date.past\'}}"}';
  return {
    uuid: uuid(1), lastMigration: 33, name: 'bench', endpointPrefix: '', latency: 0, port: 3000,
    hostname: '127.0.0.1', folders: [], rootChildren: [{ type: 'route', uuid: uuid(2) }],
    proxyMode: false, proxyHost: '', proxyRemovePrefix: false, cors: true, headers: [],
    proxyReqHeaders: [], proxyResHeaders: [], data: [], callbacks: [],
    tlsOptions: { enabled: false, type: 'CERT', pfxPath: '', certPath: '', keyPath: '', caPath: '', passphrase: '' },
    routes: [{
      uuid: uuid(2), type: 'http', documentation: '', method: 'get', endpoint: 'user/:id',
      responseMode: null, streamingMode: null, streamingInterval: 0,
      responses: [{
        uuid: uuid(3), body, latency: 0, statusCode: 200, label: '',
        headers: [{ key: 'Content-Type', value: 'application/json; charset=utf-8' }],
        bodyType: 'INLINE', filePath: '', databucketID: '', sendFileAsBody: false, rules: [],
        rulesOperator: 'OR', disableTemplating: false, fallbackTo404: false, default: true,
        crudKey: 'id', callbacks: [],
      }],
    }],
  };
}

// The upper bound: no framework, no fake-data library, small word lists.
function serveBare() {
  const first = ['Ann', 'Bob', 'Cleo', 'Dan', 'Eve', 'Finn', 'Gus', 'Hana'];
  const last = ['Smith', 'Jones', 'Brown', 'Lee', 'Walker', 'Young', 'King', 'Hill'];
  const cities = ['Springfield', 'Riverton', 'Lakewood', 'Fairview', 'Greenville'];
  const pick = (list) => list[Math.floor(Math.random() * list.length)];
  const server = http.createServer((req, res) => {
    const match = /^\/user\/([^/?]+)/.exec(req.url);
    if (req.method !== 'GET' || !match) {
      res.writeHead(404, { 'content-type': 'application/json; charset=utf-8' });
      res.end('{"error":"Not Found"}');
      return;
    }
    const name = `${pick(first)} ${pick(last)}`;
    const body = JSON.stringify({
      id: Number(match[1]), name, email: `${name.replace(' ', '.').toLowerCase()}@example.com`,
      city: pick(cities), company: `${pick(last)} LLC`, active: Math.random() < 0.5,
      createdAt: new Date(Date.now() - Math.floor(Math.random() * 31536e6)).toISOString(),
    });
    res.writeHead(200, {
      'content-type': 'application/json; charset=utf-8', 'access-control-allow-origin': '*',
      'content-length': Buffer.byteLength(body),
    });
    res.end(body);
  });
  server.listen(0, '127.0.0.1', () => console.log(`listening on 127.0.0.1:${server.address().port}`));
  const stop = () => server.close(() => process.exit(0));
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

const [mode, dir] = process.argv.slice(2);
if (mode === 'files') {
  fs.writeFileSync(path.join(dir, 'velmora.json'), JSON.stringify(velmoraProject()));
  fs.writeFileSync(path.join(dir, 'mockoon.json'), JSON.stringify(mockoonEnvironment()));
} else if (mode === 'bare') {
  serveBare();
} else if (mode === 'port') {
  const probe = net.createServer();
  probe.listen(0, '127.0.0.1', () => {
    const { port } = probe.address();
    probe.close(() => console.log(port));
  });
} else {
  console.error('usage: mock-server-peers.js files DIR | bare | port');
  process.exit(2);
}
