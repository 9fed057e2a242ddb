'use strict';
// The shared context: a tiny router, JSON helpers, the in-memory state, the record of received
// requests and the test switches.

const crypto = require('node:crypto');
const { EventEmitter } = require('node:events');

function b64url(buf) {
  return Buffer.from(buf).toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function createContext(server, opts) {
  const ctx = new EventEmitter();
  ctx.server = server;
  ctx.opts = opts;
  ctx.baseUrl = '';
  ctx.routes = [];
  // What the service received, newest last (tests read it through GET /__test/requests).
  ctx.received = [];
  // Failure switches, set with POST /__test/switches {"name": value, ...}.
  ctx.switches = {};
  // Paths handled elsewhere (the Socket.IO engine) are left alone by the router.
  ctx.passThrough = [];
  // Hooks run before the routes, in order: async (req, res, url) => true when they answered.
  ctx.beforeRoutes = [];
  // Stream hooks (lib/stream.js replaces them): deliver a message to the sockets of a consumer
  // key, tell the given users that their collaborations changed, and drop the live clients of
  // sessions that were ended (logout, terminated session).
  ctx.pushMessage = () => 0;
  ctx.notifyCollaborationsChanged = () => {};
  ctx.dropSessions = () => {};

  ctx.state = {
    users: new Map(), // login -> {id, login, pass, consumerKey}
    sessions: new Map(), // sessionId -> {sessionId, login, token, userAgent, ip, lastActive}
    collaborations: new Map(), // id -> {id, name, consumerKey, ownerLogin, members: [{id, login, role}], inviteToken}
    nextUserId: 1,
    nextCollaborationId: 1,
  };
  const secret = crypto.randomBytes(32);

  // A token in three dot-separated parts whose payload carries the consumer key.
  ctx.issueToken = (payload) => {
    const header = b64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
    const body = b64url(JSON.stringify(payload));
    const sig = b64url(crypto.createHmac('sha256', secret).update(`${header}.${body}`).digest());
    return `${header}.${body}.${sig}`;
  };
  ctx.verifyToken = (token) => {
    if (typeof token !== 'string') return null;
    const parts = token.split('.');
    if (parts.length !== 3) return null;
    const sig = b64url(crypto.createHmac('sha256', secret).update(`${parts[0]}.${parts[1]}`).digest());
    const given = Buffer.from(parts[2]);
    if (given.length !== sig.length || !crypto.timingSafeEqual(Buffer.from(sig), given)) {
      return null;
    }
    try {
      return JSON.parse(Buffer.from(parts[1], 'base64').toString('utf8'));
    } catch {
      return null;
    }
  };
  ctx.randomId = (bytes = 12) => b64url(crypto.randomBytes(bytes));

  // The live session a bearer token stands for: {session, user, payload}, or null when the token
  // is forged, malformed or its session has ended.
  ctx.sessionForToken = (token) => {
    const payload = ctx.verifyToken(token);
    if (!payload || typeof payload.sid !== 'string') return null;
    const session = ctx.state.sessions.get(payload.sid);
    if (!session || session.token !== token) return null;
    const user = ctx.state.users.get(session.login);
    if (!user) return null;
    return { session, user, payload };
  };

  // route('GET', /^\/sessions\/([^/]+)$/, (req, res, match) => ...)
  ctx.route = (method, pattern, handler) => ctx.routes.push({ method, pattern, handler });

  ctx.readBody = (req) =>
    req.bodyBuffer !== undefined ? Promise.resolve(req.bodyBuffer) : new Promise((resolve, reject) => {
      const chunks = [];
      req.on('data', (c) => chunks.push(c));
      req.on('end', () => resolve(Buffer.concat(chunks)));
      req.on('error', reject);
    });

  ctx.readJson = async (req) => {
    const raw = await ctx.readBody(req);
    if (raw.length === 0) return {};
    try {
      return JSON.parse(raw.toString('utf8'));
    } catch {
      return undefined;
    }
  };

  ctx.sendJson = (res, status, value, headers = {}) => {
    const body = Buffer.from(JSON.stringify(value), 'utf8');
    res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': body.length, ...headers });
    res.end(body);
  };

  ctx.dispatch = async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (ctx.passThrough.some((prefix) => url.pathname.startsWith(prefix))) return;
    // Read the body once up front so the record can keep it and handlers still get it.
    try {
      req.bodyBuffer = await ctx.readBody(req);
    } catch {
      req.bodyBuffer = Buffer.alloc(0);
    }
    if (!url.pathname.startsWith('/__test/')) {
      ctx.received.push({
        method: req.method,
        path: url.pathname,
        rawPath: req.url.split('?')[0],
        query: url.search,
        // The query as a form decoder reads it ("+" is a blank).
        params: Object.fromEntries(url.searchParams),
        headers: req.headers,
        rawHeaders: req.rawHeaders,
        body: req.bodyBuffer.subarray(0, 65536).toString('utf8'),
        bodyLength: req.bodyBuffer.length,
      });
      if (ctx.received.length > 1000) ctx.received.shift();
    }
    for (const hook of ctx.beforeRoutes) {
      if (await hook(req, res, url)) return;
    }
    for (const r of ctx.routes) {
      if (r.method !== req.method) continue;
      const match = url.pathname.match(r.pattern);
      if (!match) continue;
      try {
        await r.handler(req, res, match, url);
      } catch (err) {
        console.error(err);
        if (!res.headersSent) ctx.sendJson(res, 500, { msg: 'internal error' });
      }
      return;
    }
    ctx.sendJson(res, 404, { msg: 'Not found' });
  };

  // Test control: switches and the record of requests.
  ctx.route('POST', /^\/__test\/switches$/, async (req, res) => {
    const body = await ctx.readJson(req);
    if (!body || typeof body !== 'object') return ctx.sendJson(res, 400, { msg: 'bad switches' });
    Object.assign(ctx.switches, body);
    ctx.emit('switches', body);
    ctx.sendJson(res, 200, { status: 'ok', switches: ctx.switches });
  });
  ctx.route('GET', /^\/__test\/requests$/, (req, res) => ctx.sendJson(res, 200, { requests: ctx.received }));
  ctx.route('POST', /^\/__test\/reset-requests$/, (req, res) => {
    ctx.received.length = 0;
    ctx.sendJson(res, 200, { status: 'ok' });
  });

  return ctx;
}

module.exports = { createContext, b64url };
