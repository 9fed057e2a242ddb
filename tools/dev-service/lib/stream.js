'use strict';
// The live stream: a real socket.io server on the service's own HTTP server. A socket is admitted
// with a valid token (query "token" or cookie "token") whose session has not ended, is told its
// consumer key ("consumer") and receives "pushMess" for its own key and the keys of its
// collaborations. Ending a session disconnects its sockets.
const crypto = require('crypto');
const { Server } = require('socket.io');

function cookieValue(header, name) {
  for (const part of String(header || '').split(';')) {
    const eq = part.indexOf('=');
    if (eq > 0 && part.slice(0, eq).trim() === name) return decodeURIComponent(part.slice(eq + 1).trim());
  }
  return undefined;
}

// "random": text that does not compress, so that a large message stays large on the wire.
function sampleMessage(key, n, size, random = false) {
  const base = { id: `m${n}`, mess: { level: 'info', seq: n, text: '' }, module: 'bench', mode: 'light', key, timestamp: Date.now() };
  const length = Math.max(0, size - JSON.stringify(base).length);
  base.mess.text = random ? crypto.randomBytes(Math.ceil((length * 3) / 4)).toString('base64').slice(0, length) : 'x'.repeat(length);
  return base;
}

module.exports = function installStream(ctx) {
  const io = new Server(ctx.server, {
    path: '/socket.io/',
    serveClient: false,
    pingInterval: ctx.opts.pingInterval,
    pingTimeout: ctx.opts.pingTimeout,
    transports: ['polling', 'websocket'],
    allowRequest: (req, callback) => callback(ctx.switches.refuseHandshake ? 'handshake refused' : null, !ctx.switches.refuseHandshake),
  });
  ctx.io = io;
  ctx.passThrough.push('/socket.io/');

  // Every admitted socket, and what the handshake carried (tests read it).
  const seen = [];
  let connectionsTotal = 0;

  const silence = (engineSocket) => {
    clearTimeout(engineSocket.pingIntervalTimer);
    clearTimeout(engineSocket.pingTimeoutTimer);
    engineSocket.pingTimeoutTimer = null;
    engineSocket.schedulePing = () => {};
  };
  // The heartbeat answers the engines received (tests read "pongs" in /__test/stream).
  let pongs = 0;
  io.engine.on('connection', (engineSocket) => {
    if (ctx.switches.stopPings) silence(engineSocket);
    engineSocket.on('packet', (packet) => {
      if (packet.type === 'pong') pongs += 1;
    });
  });

  io.use((socket, next) => {
    const { query, headers } = socket.handshake;
    const token = typeof query.token === 'string' && query.token !== '' ? query.token : cookieValue(headers.cookie, 'token');
    let payload = ctx.verifyToken(token);
    // A token of a signed-in session stands only while its session does; test tokens carry none.
    if (payload && typeof payload.sid === 'string' && !ctx.sessionForToken(token)) payload = null;
    if (!payload) {
      seen.push({ admitted: false, query: { ...query }, cookie: headers.cookie ?? null, origin: headers.origin ?? null });
      // "refusalEchoesToken": a careless server that quotes the token back in its refusal.
      const err = new Error(ctx.switches.refusalEchoesToken ? `Unauthorized token ${token}` : 'Unauthorized token');
      err.data = { code: 401 };
      return next(err);
    }
    const login = payload.login ?? payload.sub ?? '';
    const user = ctx.state.users.get(login);
    socket.data.login = login;
    socket.data.sessionId = typeof payload.sid === 'string' ? payload.sid : null;
    socket.data.consumerKey = payload.consumerKey ?? user?.consumerKey ?? null;
    next();
  });

  io.on('connection', (socket) => {
    connectionsTotal += 1;
    const { query, headers } = socket.handshake;
    seen.push({
      admitted: true,
      id: socket.id,
      login: socket.data.login,
      transport: socket.conn.transport.name,
      query: { ...query },
      cookie: headers.cookie ?? null,
      origin: headers.origin ?? null,
    });
    if (seen.length > 200) seen.shift();
    socket.join(`user:${socket.data.login}`);
    if (socket.data.consumerKey) socket.join(`key:${socket.data.consumerKey}`);
    socket.emit('consumer', socket.data.consumerKey);
    for (const [event, payload] of ctx.switches.emitOnConnect ?? []) socket.emit(event, payload);
  });

  // The users who see a consumer key: its owner and every member of the collaboration holding it.
  const roomsOfKey = (key) => {
    const rooms = new Set([`key:${key}`]);
    for (const user of ctx.state.users.values()) {
      if (user.consumerKey === key) rooms.add(`user:${user.login}`);
    }
    for (const c of ctx.state.collaborations.values()) {
      if (c.consumerKey !== key) continue;
      if (c.ownerLogin) rooms.add(`user:${c.ownerLogin}`);
      for (const m of c.members ?? []) rooms.add(`user:${m.login}`);
    }
    return [...rooms];
  };

  ctx.pushMessage = (consumerKey, message) => {
    const rooms = roomsOfKey(consumerKey);
    const ids = new Set();
    for (const room of rooms) for (const id of io.of('/').adapter.rooms.get(room) ?? []) ids.add(id);
    io.to(rooms).emit('pushMess', message);
    return ids.size;
  };
  // The server's own disconnect (packet 41) for every socket of an ended session; the client's
  // reconnect is then refused with the same 401 as any unknown token.
  ctx.dropSessions = (sessionIds) => {
    const ended = new Set(sessionIds);
    for (const socket of io.of('/').sockets.values()) {
      if (socket.data.sessionId !== null && ended.has(socket.data.sessionId)) socket.disconnect(true);
    }
  };
  ctx.notifyCollaborationsChanged = (logins) => {
    const rooms = [...new Set(logins)].map((l) => `user:${l}`);
    if (rooms.length > 0) io.to(rooms).emit('collaborations:changed', {});
  };

  ctx.on('switches', (body) => {
    if (body.stopPings) {
      for (const s of io.engine.clients ? Object.values(io.engine.clients) : []) silence(s);
    }
    if ('pollingOnly' in body) {
      io.engine.opts.transports = body.pollingOnly ? ['polling'] : ['polling', 'websocket'];
    }
    if (body.dropSockets) {
      // "server": a namespace disconnect (packet 41); anything else: the transport is cut.
      for (const socket of io.of('/').sockets.values()) {
        if (body.dropSockets === 'server') socket.disconnect(true);
        else socket.conn.close();
      }
      ctx.switches.dropSockets = false;
    }
  });

  // Test-only helpers.
  ctx.route('POST', /^\/__test\/token$/, async (req, res) => {
    const body = await ctx.readJson(req);
    if (!body || typeof body.login !== 'string') return ctx.sendJson(res, 400, { msg: 'login required' });
    ctx.sendJson(res, 200, { token: ctx.issueToken({ login: body.login, consumerKey: body.consumerKey ?? null }) });
  });
  ctx.route('GET', /^\/__test\/stream$/, (req, res) => {
    const open = [...io.of('/').sockets.values()].map((s) => ({ id: s.id, login: s.data.login, transport: s.conn.transport.name }));
    ctx.sendJson(res, 200, { open, seen, connectionsTotal, engines: io.engine.clientsCount, pongs });
  });
  ctx.route('POST', /^\/__test\/push$/, async (req, res) => {
    const body = await ctx.readJson(req);
    if (!body || typeof body.key !== 'string') return ctx.sendJson(res, 400, { msg: 'key required' });
    const payloads = 'payloads' in body ? body.payloads : [body.payload];
    let delivered = 0;
    for (const p of payloads) delivered = ctx.pushMessage(body.key, p);
    ctx.sendJson(res, 200, { status: 'ok', sockets: delivered });
  });
  ctx.route('POST', /^\/__test\/emit$/, async (req, res) => {
    const body = await ctx.readJson(req);
    if (!body || typeof body.event !== 'string') return ctx.sendJson(res, 400, { msg: 'event required' });
    const target = typeof body.login === 'string' ? io.to(`user:${body.login}`) : io;
    // "binary": the payload goes out with a byte attachment (a binary packet).
    if (body.binary) target.emit(body.event, { bytes: Buffer.from('binary-attachment') }, body.payload ?? null);
    else if ('payload' in body) target.emit(body.event, body.payload);
    else target.emit(body.event);
    ctx.sendJson(res, 200, { status: 'ok' });
  });
  // Sends `count` pings at once to every engine, as a hostile server would.
  ctx.route('POST', /^\/__test\/ping-flood$/, async (req, res) => {
    const body = await ctx.readJson(req);
    const count = Number(body?.count ?? 1000);
    const engines = Object.values(io.engine.clients);
    for (const engine of engines) for (let i = 0; i < count; i++) engine.sendPacket('ping');
    ctx.sendJson(res, 200, { status: 'ok', engines: engines.length });
  });
  // Pushes `count` messages of about `size` bytes to a key as fast as the sockets take them. Each
  // event is encoded once, before the first one goes out, so the run measures the receivers, not
  // this service: to a web socket the frames go out ready-made, 2,000 to a write; to long-polling
  // they go through the engine one by one.
  ctx.route('POST', /^\/__test\/flood$/, async (req, res) => {
    const body = await ctx.readJson(req);
    if (!body || typeof body.key !== 'string') return ctx.sendJson(res, 400, { msg: 'key required' });
    const count = Number(body.count ?? 1000);
    const size = Number(body.size ?? 300);
    const ids = new Set();
    for (const room of roomsOfKey(body.key)) for (const id of io.of('/').adapter.rooms.get(room) ?? []) ids.add(id);
    const targets = [...ids].map((id) => io.of('/').sockets.get(id)).filter(Boolean);
    const packets = new Array(count);
    for (let i = 0; i < count; i++) packets[i] = '2' + JSON.stringify(['pushMess', sampleMessage(body.key, i, size, body.random === true)]);
    const batch = 2000;
    // An unmasked text frame holding the engine's message packet ("4" and the event).
    const frame = (packet) => {
      const payload = Buffer.from('4' + packet);
      const n = payload.length;
      let head;
      if (n < 126) head = Buffer.from([0x81, n]);
      else if (n < 65536) head = Buffer.from([0x81, 126, n >> 8, n & 255]);
      else {
        head = Buffer.alloc(10);
        head[0] = 0x81;
        head[1] = 127;
        head.writeBigUInt64BE(BigInt(n), 2);
      }
      return [head, payload];
    };
    const rawSocketOf = (s) => (s.conn.transport?.name === 'websocket' ? s.conn.transport.socket?._socket : undefined);
    const raw = targets.map(rawSocketOf).filter(Boolean);
    const engines = targets.filter((s) => !rawSocketOf(s));
    if (raw.length > 0) {
      const chunks = [];
      for (let at = 0; at < count; at += batch) {
        chunks.push(Buffer.concat(packets.slice(at, at + batch).flatMap(frame)));
      }
      for (const socket of raw) {
        let k = 0;
        const next = () => {
          while (k < chunks.length) {
            if (socket.destroyed) return;
            if (!socket.write(chunks[k++])) return socket.once('drain', next);
          }
        };
        next();
      }
    }
    let n = 0;
    const step = () => {
      const end = Math.min(count, n + batch);
      for (; n < end; n++) for (const s of engines) s.conn.write(packets[n]);
      if (n < count) setImmediate(step);
    };
    if (engines.length > 0) setImmediate(step);
    ctx.sendJson(res, 200, { status: 'ok', count, sockets: targets.length });
  });
};
