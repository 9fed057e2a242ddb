'use strict';
// The REST side of the local service: accounts, sessions, collaborations and the message intake.
// Every answer is a JSON object; errors carry a Russian "msg" as the real service does.

const crypto = require('node:crypto');
const { installSwitches } = require('./rest-switches');
const { installCollaborations } = require('./rest-collaborations');

const MAX_LOGIN = 64;
const MAX_PASSWORD = 256;

function hashPassword(pass, salt = crypto.randomBytes(16)) {
  return { salt, hash: crypto.scryptSync(pass, salt, 32) };
}

function passwordMatches(user, pass) {
  const { hash } = hashPassword(pass, user.salt);
  return crypto.timingSafeEqual(hash, user.hash);
}

function bearerToken(req) {
  const header = req.headers.authorization;
  if (typeof header !== 'string' || !header.startsWith('Bearer ')) return null;
  return header.slice('Bearer '.length);
}

function cookieValue(req, name) {
  const header = req.headers.cookie;
  if (typeof header !== 'string') return null;
  for (const part of header.split(';')) {
    const eq = part.indexOf('=');
    if (eq > 0 && part.slice(0, eq).trim() === name) return part.slice(eq + 1).trim();
  }
  return null;
}

function decodeSegment(segment) {
  try {
    return decodeURIComponent(segment);
  } catch {
    return null;
  }
}

module.exports = function installRest(ctx) {
  installSwitches(ctx);

  ctx.createUser = (login, pass) => {
    const { salt, hash } = hashPassword(pass);
    const user = { id: ctx.state.nextUserId++, login, salt, hash, consumerKey: `ck_${ctx.randomId(18)}` };
    ctx.state.users.set(login, user);
    return user;
  };

  ctx.startSession = (user, req) => {
    const sessionId = ctx.randomId(16);
    const payload = { sid: sessionId, login: user.login };
    if (!ctx.switches.tokenWithoutConsumerKey) payload.consumerKey = user.consumerKey;
    const token = ctx.issueToken(payload);
    ctx.state.sessions.set(sessionId, {
      sessionId,
      login: user.login,
      token,
      userAgent: req.headers['user-agent'] || null,
      ip: req.socket.remoteAddress || null,
      lastActive: new Date().toISOString(),
    });
    return { sessionId, token };
  };

  ctx.endSessions = (sessionIds) => {
    for (const id of sessionIds) ctx.state.sessions.delete(id);
    if (sessionIds.length > 0) ctx.dropSessions(sessionIds);
  };

  // The signed-in caller, or null after a 401 answer has been sent.
  ctx.requireAuth = (req, res) => {
    const token = bearerToken(req);
    const found = token === null ? null : ctx.sessionForToken(token);
    if (!found) {
      ctx.sendJson(res, 401, { msg: token === null ? 'Не авторизован' : 'Сессия истекла' });
      return null;
    }
    found.session.lastActive = new Date().toISOString();
    return found;
  };

  const readCredentials = async (req, res) => {
    const body = await ctx.readJson(req);
    if (!body || typeof body !== 'object' || Array.isArray(body)) {
      ctx.sendJson(res, 400, { msg: 'Некорректный запрос' });
      return null;
    }
    const { login, pass } = body;
    if (typeof login !== 'string' || typeof pass !== 'string' || login.length === 0 || pass.length === 0) {
      ctx.sendJson(res, 400, { msg: 'Укажите логин и пароль' });
      return null;
    }
    if (login.length > MAX_LOGIN || pass.length > MAX_PASSWORD) {
      ctx.sendJson(res, 400, { msg: 'Слишком длинный логин или пароль' });
      return null;
    }
    return { login, pass };
  };

  const publicUser = (user) => ({ id: user.id, login: user.login, consumerKey: user.consumerKey });

  ctx.route('POST', /^\/auth$/, async (req, res) => {
    const creds = await readCredentials(req, res);
    if (!creds) return;
    const user = ctx.state.users.get(creds.login);
    if (!user || !passwordMatches(user, creds.pass)) {
      return ctx.sendJson(res, 401, { msg: 'Неверный логин или пароль' });
    }
    const { sessionId, token } = ctx.startSession(user, req);
    ctx.sendJson(res, 200, { status: 'ok', token, user: publicUser(user), sessionId });
  });

  ctx.route('POST', /^\/registration$/, async (req, res) => {
    const creds = await readCredentials(req, res);
    if (!creds) return;
    if (creds.login.trim() !== creds.login) {
      return ctx.sendJson(res, 400, { msg: 'Логин не может начинаться или заканчиваться пробелом' });
    }
    if (ctx.state.users.has(creds.login)) return ctx.sendJson(res, 409, { msg: 'Логин занят' });
    const user = ctx.createUser(creds.login, creds.pass);
    const { sessionId, token } = ctx.startSession(user, req);
    ctx.sendJson(res, 200, {
      status: 'ok',
      token,
      user: { id: user.id, login: user.login },
      consumerKey: user.consumerKey,
      sessionId,
    });
  });

  ctx.route('POST', /^\/logout$/, (req, res) => {
    const me = ctx.requireAuth(req, res);
    if (!me) return;
    ctx.endSessions([me.session.sessionId]);
    ctx.sendJson(res, 200, { status: 'ok' });
  });

  ctx.route('POST', /^\/logout-all$/, (req, res) => {
    const me = ctx.requireAuth(req, res);
    if (!me) return;
    const ids = [...ctx.state.sessions.values()].filter((s) => s.login === me.user.login).map((s) => s.sessionId);
    ctx.endSessions(ids);
    ctx.sendJson(res, 200, { status: 'ok' });
  });

  ctx.route('GET', /^\/whoami$/, (req, res) => {
    const me = ctx.requireAuth(req, res);
    if (!me) return;
    ctx.sendJson(res, 200, { status: 'ok', user: publicUser(me.user), sessionId: me.session.sessionId });
  });

  ctx.route('GET', /^\/sessions$/, (req, res) => {
    const me = ctx.requireAuth(req, res);
    if (!me) return;
    // The cookie names this device's session; the token's session stands in when it is missing.
    const current = cookieValue(req, 'sessionId') ?? me.session.sessionId;
    const sessions = [...ctx.state.sessions.values()]
      .filter((s) => s.login === me.user.login)
      .map((s) => ({
        sessionId: s.sessionId,
        userAgent: s.userAgent,
        ip: s.ip,
        lastActive: s.lastActive,
        current: s.sessionId === current,
      }));
    ctx.sendJson(res, 200, { sessions });
  });

  ctx.route('DELETE', /^\/sessions\/([^/]+)$/, (req, res, match) => {
    const me = ctx.requireAuth(req, res);
    if (!me) return;
    const id = decodeSegment(match[1]);
    const session = id === null ? undefined : ctx.state.sessions.get(id);
    if (!session || session.login !== me.user.login) {
      return ctx.sendJson(res, 404, { msg: 'Сессия не найдена' });
    }
    ctx.endSessions([id]);
    ctx.sendJson(res, 200, { status: 'ok' });
  });

  // Message intake: {"key": <consumer key>, ...message fields}, or {"key", "message": <any value>}
  // to push a value exactly as given. No login: applications send with their consumer key alone.
  ctx.route('POST', /^\/sendmess$/, async (req, res) => {
    const body = await ctx.readJson(req);
    if (!body || typeof body !== 'object' || Array.isArray(body) || typeof body.key !== 'string') {
      return ctx.sendJson(res, 400, { msg: 'Укажите key' });
    }
    if (!ctx.isKnownKey(body.key)) return ctx.sendJson(res, 404, { msg: 'Неизвестный ключ' });
    let message;
    if (Object.prototype.hasOwnProperty.call(body, 'message')) {
      message = body.message;
    } else {
      message = { id: ctx.randomId(8), timestamp: Date.now(), ...body };
    }
    ctx.pushMessage(body.key, message);
    ctx.sendJson(res, 200, { status: 'ok' });
  });

  // Test route: {"key", "count", "module"} pushes count messages in one turn, a flood no client
  // could send as fast one request at a time.
  ctx.route('POST', /^\/__test\/sendmess-burst$/, async (req, res) => {
    const body = await ctx.readJson(req);
    const count = body && Number.isInteger(body.count) ? body.count : -1;
    if (!body || typeof body.key !== 'string' || count < 1 || count > 100000) {
      return ctx.sendJson(res, 400, { msg: 'Укажите key и count' });
    }
    if (!ctx.isKnownKey(body.key)) return ctx.sendJson(res, 404, { msg: 'Неизвестный ключ' });
    const module = typeof body.module === 'string' ? body.module : 'burst';
    for (let i = 0; i < count; i++) {
      const mess = JSON.stringify({ seq: i, text: 'burst message' });
      ctx.pushMessage(body.key, { id: ctx.randomId(8), timestamp: Date.now(), key: body.key, module, mess });
    }
    ctx.sendJson(res, 200, { status: 'ok', count });
  });

  ctx.isKnownKey = (key) => {
    for (const user of ctx.state.users.values()) if (user.consumerKey === key) return true;
    for (const c of ctx.state.collaborations.values()) if (c.consumerKey === key) return true;
    return false;
  };

  installCollaborations(ctx, { decodeSegment });
};
