#!/usr/bin/env node
// The peers of the mock server benchmark, all answering GET /user/{id} with the id and six
// generated fields; velmora and the bare server also take POST /users, a body
// of 85 users (10 KB) checked field by field (bench/runs/post_users.lua sends it), answered with {"ok":true}:
//   node bench/js/mock-server-peers.js files DIR   writes DIR/velmora.json, DIR/mockoon.json,
//                                                  DIR/many-routes.json (10,000 routes, the
//                                                  bench's route last) and DIR/users-body.json
//   node bench/js/mock-server-peers.js flood PORT RATE SECONDS
//                                                  sends RATE malformed requests a second, each
//                                                  on a new connection, and prints how many
//   node bench/js/mock-server-peers.js slow PORT PID N LOG
//                                                  opens N connections that each send POST /users
//                                                  with 209,000 wrong items (836 KB) and never
//                                                  read; meanwhile times GET /user/42 on another
//                                                  connection until the server's log LOG has all
//                                                  N answered; then reads the memory of process
//                                                  PID; prints one JSON line
//   node bench/js/mock-server-peers.js hold PORT PID N KIND SECONDS
//                                                  holds N connections of one KIND: "head" or
//                                                  "body" (a request head, or a body after its
//                                                  head, sent a byte every 200 ms and never
//                                                  finished, reopened at once when the server
//                                                  cuts it), "idle" (open, sending nothing) or
//                                                  "half" (half-closed after one answered GET);
//                                                  meanwhile times GET /user/42 on a connection
//                                                  of its own, one after another, each given up
//                                                  after 10 s, for SECONDS, and three honest slow
//                                                  clients (honestClients); prints one JSON line
//                                                  with the server's CPU time meanwhile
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

// POST /users: an array of 1 to 100 users, each with a positive integer id, a name of 1 to 60
// characters, an e-mail, an age from 0 to 150, a role from a list and a list of tags.
function usersRoute() {
  const field = (name, type, extra = {}) => ({ name, type, ...extra });
  const user = field('user', 'object', {
    fields: [
      field('id', 'integer', { required: true, min: '1' }),
      field('name', 'string', { required: true, min: '1', max: '60' }),
      field('email', 'email', { required: true }),
      field('age', 'integer', { min: '0', max: '150' }),
      field('role', 'string', { enum: ['admin', 'editor', 'viewer'] }),
      field('tags', 'array', { items: field('tag', 'string', { max: '20' }) }),
    ],
  });
  return {
    id: 'users', name: 'users', method: 'POST', path: '/users', enabled: true, delayMs: 0,
    validation: { code: 400, message: 'Validation failed' }, requestRequired: true,
    pathParams: [], queryArgs: [], requestHeaders: [],
    requestFields: [field('users', 'array', { required: true, min: '1', max: '100', items: user })],
    response: { type: 'json', code: 200, fields: [field('ok', 'boolean', { value: 'true' })] },
  };
}

function usersBody() {
  const roles = ['admin', 'editor', 'viewer'];
  const users = [];
  for (let i = 1; i <= 85; ++i) {
    users.push({
      id: i, name: `User Number ${i}`, email: `user.${i}@example.com`, age: 20 + (i % 50),
      role: roles[i % 3], tags: ['alpha', 'beta', `t${i}`],
    });
  }
  return JSON.stringify({ users });
}

// The same checks by hand, as a plain node:http handler would make them.
function usersProblems(body) {
  const problems = [];
  const users = body && body.users;
  if (!Array.isArray(users)) return ['users'];
  if (users.length < 1 || users.length > 100) problems.push('users');
  const email = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
  users.forEach((u, i) => {
    if (!u || typeof u !== 'object') { problems.push(`users[${i}]`); return; }
    if (!Number.isInteger(u.id) || u.id < 1) problems.push(`users[${i}].id`);
    if (typeof u.name !== 'string' || u.name.length < 1 || u.name.length > 60) problems.push(`users[${i}].name`);
    if (typeof u.email !== 'string' || !email.test(u.email)) problems.push(`users[${i}].email`);
    if (u.age !== undefined && (!Number.isInteger(u.age) || u.age < 0 || u.age > 150)) problems.push(`users[${i}].age`);
    if (u.role !== undefined && !['admin', 'editor', 'viewer'].includes(u.role)) problems.push(`users[${i}].role`);
    if (u.tags !== undefined) {
      if (!Array.isArray(u.tags)) problems.push(`users[${i}].tags`);
      else u.tags.forEach((t, j) => { if (typeof t !== 'string' || t.length > 20) problems.push(`users[${i}].tags[${j}]`); });
    }
  });
  return problems;
}

function manyRoutesProject() {
  const project = velmoraProject();
  const filler = [];
  for (let i = 0; i < 10000; ++i) {
    filler.push({ ...project.routes[0], id: `r${i}`, name: `r${i}`, path: `/r${i}/{id}` });
  }
  project.routes = [...filler, ...project.routes];
  return project;
}

// Malformed requests at a steady rate, each on its own connection, until the time is up.
function flood(port, rate, seconds) {
  let sent = 0;
  const end = Date.now() + seconds * 1000;
  const timer = setInterval(() => {
    if (Date.now() >= end) {
      clearInterval(timer);
      setTimeout(() => { console.log(`${sent} malformed requests sent`); process.exit(0); }, 500);
      return;
    }
    for (let i = 0; i < rate / 100; ++i) {
      const socket = net.connect(port, '127.0.0.1', () => { socket.end('GET /a%zz HTTP/1.1\r\nHost: x\r\n\r\n'); });
      socket.on('error', () => {});
      socket.on('data', () => {});
      socket.on('close', () => socket.destroy());
      ++sent;
    }
  }, 10);
}

// The memory of a process now and at its peak, in MB.
function memoryOf(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (name) => Number((new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(status) || [0, NaN])[1]);
  return { rssMB: kb('VmRSS') / 1024, peakMB: kb('VmHWM') / 1024 };
}

// N clients that send a body of many wrong items and never read the answer, and the time of
// GET /user/42 on a connection of its own beside them.
async function slowReaders(port, pid, n, log) {
  const body = `{"users":[${new Array(209000).fill('"x"').join(',')}]}`;
  const request = `POST /users HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n` +
    `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
  const sockets = [];
  await Promise.all(Array.from({ length: n }, () => new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1', () => {
      socket.pause(); // never reads: the answer stays with the server and the system
      socket.write(request, resolve);
    });
    socket.on('error', resolve);
    sockets.push(socket);
  })));
  const get = () => new Promise((resolve) => {
    const start = process.hrtime.bigint();
    const req = http.get({ host: '127.0.0.1', port, path: '/user/42', agent: false }, (res) => {
      res.resume();
      res.on('end', () => resolve(Number(process.hrtime.bigint() - start) / 1e6));
    });
    req.on('error', () => resolve(NaN));
  });
  // GETs one after another until every body is answered (and held), at least 4 s and at most 300 s.
  const answered = () => (fs.readFileSync(log, 'utf8').match(/^POST \/users /gm) || []).length;
  const times = [];
  const begun = Date.now();
  while (Date.now() - begun < 300000 && (Date.now() - begun < 4000 || answered() < n)) {
    times.push(await get());
  }
  await new Promise((resolve) => setTimeout(resolve, 500)); // the last answers written
  const memory = memoryOf(pid);
  const sorted = [...times].sort((a, b) => a - b);
  console.log(JSON.stringify({
    clients: n, answered: answered(), seconds: (Date.now() - begun) / 1000, gets: times.length, getFirstMs: times[0], getP50Ms: sorted[Math.floor(sorted.length / 2)],
    getMaxMs: sorted[sorted.length - 1], ...memory,
  }));
  for (const s of sockets) s.destroy();
  process.exit(0);
}

// The user and system time of a process so far, in milliseconds.
function cpuMsOf(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / 100; // clock ticks of 1/100 s
}

// N connections that hold a place at the server, each of one kind, and GET /user/42 beside them.
async function holdConnections(port, pid, n, kind, seconds) {
  const head = 'GET /user/42 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: ' + 'x'.repeat(4000) + '\r\n\r\n';
  const bodyHead = 'POST /users HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n' +
    'Content-Length: 100000\r\n\r\n';
  const trickled = kind === 'head' ? head.slice(0, -4) : bodyHead + '['.repeat(99000);
  let stopped = false;
  let reopened = 0;
  const sockets = new Set();
  const open = (first) => {
    if (stopped) return;
    const socket = net.connect(port, '127.0.0.1');
    sockets.add(socket);
    let at = 0;
    let timer = null;
    socket.on('connect', () => {
      if (kind === 'idle') return;
      if (kind === 'half') {
        socket.end('GET /user/42 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n');
        return;
      }
      // A body's head goes at once; a byte at a time after that.
      if (kind === 'body') {
        socket.write(bodyHead);
        at = bodyHead.length;
      }
      timer = setInterval(() => {
        if (at < trickled.length) socket.write(trickled[at++]);
      }, 200);
    });
    socket.on('data', () => {});
    socket.on('error', () => {});
    socket.on('close', () => {
      clearInterval(timer);
      sockets.delete(socket);
      if (!stopped && (kind === 'head' || kind === 'body')) {
        ++reopened;
        setImmediate(() => open(false));
      }
    });
  };
  for (let i = 0; i < n; ++i) {
    open(true);
    if (i % 100 === 99) await new Promise((resolve) => setTimeout(resolve, 20));
  }
  await new Promise((resolve) => setTimeout(resolve, 2000)); // the cap reached, the trickles begun
  const get = () => new Promise((resolve) => {
    const start = process.hrtime.bigint();
    const req = http.get({ host: '127.0.0.1', port, path: '/user/42', agent: false, timeout: 10000 }, (res) => {
      res.resume();
      res.on('end', () => resolve(Number(process.hrtime.bigint() - start) / 1e6));
    });
    req.on('timeout', () => req.destroy());
    req.on('error', () => resolve(NaN));
  });
  const cpuBefore = cpuMsOf(pid);
  const begun = Date.now();
  const times = [];
  const honest = honestClients(port, () => stopped || Date.now() - begun >= seconds * 1000);
  while (Date.now() - begun < seconds * 1000) {
    times.push(await get());
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const honestSeen = await honest;
  const cpuMs = cpuMsOf(pid) - cpuBefore;
  const wall = (Date.now() - begun) / 1000;
  stopped = true;
  const answered = times.filter((t) => !Number.isNaN(t)).sort((a, b) => a - b);
  console.log(JSON.stringify({
    kind, clients: n, open: sockets.size, reopened, gets: times.length, failed: times.length - answered.length,
    getP50Ms: answered[Math.floor(answered.length / 2)] ?? NaN, getMaxMs: answered[answered.length - 1] ?? NaN,
    serverCpuPct: (100 * cpuMs) / (wall * 1000), ...memoryOf(pid), ...honestSeen,
  }));
  for (const s of sockets) s.destroy();
  process.exit(0);
}

// Honest slow clients beside the held connections, until done() says stop: one keeping its
// connection alive and idle 1-3 s between requests (how many of its requests found it cut), one
// uploading 24 KB at 1.2 KB/s (how many bytes went before its answer or its cut), and one that
// sends each request 50 ms after connecting (how many of its tries were cut or refused).
async function honestClients(port, done) {
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const request = 'GET /user/42 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n';
  // Connects and resolves with the socket, or null when refused or cut first.
  const connect = () => new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => resolve(socket));
    socket.once('error', () => resolve(null));
  });
  // Sends what it is given and resolves true on an answer's status line, false on a cut.
  const exchange = (socket, bytes) => new Promise((resolve) => {
    let got = '';
    const onData = (d) => {
      got += d.toString('latin1');
      if (/\r\n\r\n/.test(got)) finish(/^HTTP\/1\.1 \d+/.test(got));
    };
    const finish = (ok) => {
      socket.off('data', onData);
      socket.off('close', onClose);
      resolve(ok);
    };
    const onClose = () => finish(false);
    socket.on('data', onData);
    socket.once('close', onClose);
    socket.on('error', () => {});
    if (bytes) socket.write(bytes);
  });
  const keepAlive = async () => {
    let tries = 0, cut = 0, socket = null;
    while (!done()) {
      if (!socket || socket.destroyed) socket = await connect();
      ++tries;
      if (!socket || !(await exchange(socket, request))) {
        ++cut;
        socket = null;
      }
      await sleep(1000 + Math.random() * 2000);
    }
    if (socket) socket.destroy();
    return { keepAliveTries: tries, keepAliveCut: cut };
  };
  const upload = async () => {
    const size = 24 * 1024;
    const socket = await connect();
    if (!socket) return { uploadSent: 0, uploadAnswered: false };
    const answered = exchange(socket, 'POST /users HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n' +
      `Content-Length: ${size}\r\n\r\n`);
    let sent = 0, over = false;
    answered.then(() => { over = true; });
    while (sent < size && !over && !done()) {
      const n = Math.min(120, size - sent);
      socket.write('x'.repeat(n));
      sent += n;
      await sleep(100);
    }
    const ok = sent === size && await Promise.race([answered, sleep(2000).then(() => false)]);
    socket.destroy();
    return { uploadSent: sent, uploadAnswered: ok };
  };
  const late = async () => {
    let tries = 0, refused = 0;
    while (!done()) {
      ++tries;
      const socket = await connect();
      await sleep(50);
      if (!socket || socket.destroyed || !(await exchange(socket, request))) ++refused;
      if (socket) socket.destroy();
      await sleep(200);
    }
    return { lateTries: tries, lateRefused: refused };
  };
  const results = await Promise.all([keepAlive(), upload(), late()]);
  return Object.assign({}, ...results);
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
    if (req.method === 'POST' && req.url === '/users') {
      const chunks = [];
      req.on('data', (c) => chunks.push(c));
      req.on('end', () => {
        let body = null;
        try { body = JSON.parse(Buffer.concat(chunks).toString('utf8')); } catch { body = null; }
        const problems = usersProblems(body);
        const text = problems.length === 0 ? '{"ok":true}'
          : JSON.stringify({ error: 'Validation failed', code: 400, details: problems });
        res.writeHead(problems.length === 0 ? 200 : 400, {
          'content-type': 'application/json; charset=utf-8', 'access-control-allow-origin': '*',
          'content-length': Buffer.byteLength(text),
        });
        res.end(text);
      });
      return;
    }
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
  const project = velmoraProject();
  project.routes.push(usersRoute());
  fs.writeFileSync(path.join(dir, 'velmora.json'), JSON.stringify(project));
  fs.writeFileSync(path.join(dir, 'many-routes.json'), JSON.stringify(manyRoutesProject()));
  fs.writeFileSync(path.join(dir, 'users-body.json'), usersBody());
  fs.writeFileSync(path.join(dir, 'mockoon.json'), JSON.stringify(mockoonEnvironment()));
} else if (mode === 'bare') {
  serveBare();
} else if (mode === 'slow') {
  const [, port, pid, n, log] = process.argv.slice(2);
  slowReaders(Number(port), Number(pid), Number(n), log);
} else if (mode === 'hold') {
  const [, port, pid, n, kind, seconds] = process.argv.slice(2);
  holdConnections(Number(port), Number(pid), Number(n), kind, Number(seconds));
} else if (mode === 'flood') {
  const [, port, rate, seconds] = process.argv.slice(2);
  flood(Number(port), Number(rate), Number(seconds));
} else if (mode === 'port') {
  const probe = net.createServer();
  probe.listen(0, '127.0.0.1', () => {
    const { port } = probe.address();
    probe.close(() => console.log(port));
  });
} else {
  console.error('usage: mock-server-peers.js files DIR | bare | port | flood PORT RATE SECONDS | slow PORT PID N LOG | hold PORT PID N KIND SECONDS');
  process.exit(2);
}
