'use strict';
// The sync endpoints of the local service: per user and project a revision counter, one sealed
// manifest and the sealed request objects named by their content hashes. Only envelopes (opaque
// texts) are stored, in memory.
//
// Test switches (POST /__test/switches):
//   syncAnswer: {status, body | bodyHex, headDelayMs, bodyDelayMs, times, path, method}
//     answers the next `times` sync requests (all while set when `times` is missing) with the
//     given status and raw body, optionally after holding back the head or the body; with
//     `path`, only the requests to exactly that path; with `method`, only those of that method.
// Test routes: POST /__test/sync-token {login} mints a token the sync endpoints accept;
// GET /__test/sync-bodies gives the raw bodies of the sync requests received, newest last.

const HASH = /^[0-9a-f]{64}$/;

module.exports = function installSync(ctx) {
  // owner -> Map(projectId -> {projectId, revision, manifest, objects: Map(hash -> envelope), updatedAt})
  const stores = new Map();
  const bodies = [];

  const storeOf = (owner) => {
    if (!stores.has(owner)) stores.set(owner, new Map());
    return stores.get(owner);
  };

  const ownerOf = (req) => {
    const header = req.headers.authorization || '';
    const m = header.match(/^Bearer (.+)$/);
    if (!m) return null;
    const payload = ctx.verifyToken(m[1]);
    if (!payload || typeof payload !== 'object') return null;
    return String(payload.login ?? payload.sub ?? payload.userId ?? payload.id ?? payload.consumerKey ?? '');
  };

  const record = (p) => ({
    projectId: p.projectId,
    revision: p.revision,
    size: (p.manifest ? p.manifest.length : 0) + [...p.objects.values()].reduce((n, e) => n + e.length, 0),
    updatedAt: p.updatedAt,
  });

  // A canned answer from the test switches, or null.
  const cannedAnswer = (req, res) => {
    const a = ctx.switches.syncAnswer;
    if (!a || typeof a !== 'object') return false;
    if (typeof a.path === 'string' && a.path !== req.url) return false;
    if (typeof a.method === 'string' && a.method !== req.method) return false;
    if (typeof a.times === 'number') {
      if (a.times <= 0) return false;
      a.times -= 1;
    }
    const body = a.bodyHex !== undefined ? Buffer.from(a.bodyHex, 'hex') : Buffer.from(a.body ?? '', 'utf8');
    const send = () => {
      res.writeHead(a.status ?? 200, { 'Content-Type': a.contentType ?? 'application/json', 'Content-Length': body.length });
      if (a.bodyDelayMs) {
        res.flushHeaders();
        setTimeout(() => res.end(body), a.bodyDelayMs);
      } else {
        res.end(body);
      }
    };
    if (a.headDelayMs) setTimeout(send, a.headDelayMs);
    else send();
    return true;
  };

  // Wraps a handler: reads the body, applies the switches and the token check.
  const endpoint = (method, pattern, handler) =>
    ctx.route(method, pattern, async (req, res, match) => {
      const raw = await ctx.readBody(req);
      bodies.push({ method: req.method, path: req.url, body: raw.toString('utf8') });
      // Room for a test program's whole run (one test alone syncs a thousand times), so that the
      // requests since a mark are all still there.
      if (bodies.length > 10000) bodies.shift();
      if (cannedAnswer(req, res)) return;
      const owner = ownerOf(req);
      if (owner === null) return ctx.sendJson(res, 401, { msg: 'Требуется авторизация' });
      let body = {};
      if (raw.length > 0) {
        try {
          body = JSON.parse(raw.toString('utf8'));
        } catch {
          return ctx.sendJson(res, 400, { msg: 'Некорректный JSON' });
        }
      }
      let ids;
      try {
        ids = match.slice(1).map(decodeURIComponent);
      } catch {
        return ctx.sendJson(res, 400, { msg: 'Некорректный путь' });
      }
      return handler(req, res, storeOf(owner), body, ...ids);
    });

  const notFound = (res) => ctx.sendJson(res, 404, { msg: 'Проект не найден' });

  endpoint('GET', /^\/sync\/projects\/?$/, (req, res, store) => {
    const projects = [...store.values()].filter((p) => p.manifest !== null).map(record);
    ctx.sendJson(res, 200, { projects });
  });

  endpoint('GET', /^\/sync\/projects\/([^/]+)$/, (req, res, store, body, id) => {
    const p = store.get(id);
    if (!p || p.manifest === null) return notFound(res);
    ctx.sendJson(res, 200, { project: record(p) });
  });

  endpoint('GET', /^\/sync\/projects\/([^/]+)\/manifest$/, (req, res, store, body, id) => {
    const p = store.get(id);
    if (!p || p.manifest === null) return notFound(res);
    ctx.sendJson(res, 200, { project: { ...record(p), envelope: p.manifest } });
  });

  endpoint('GET', /^\/sync\/projects\/([^/]+)\/objects\/([^/]+)$/, (req, res, store, body, id, hash) => {
    const p = store.get(id);
    const envelope = p && p.objects.get(hash);
    if (envelope === undefined || envelope === null) return ctx.sendJson(res, 404, { msg: 'Объект не найден' });
    ctx.sendJson(res, 200, { object: { hash, envelope } });
  });

  // Objects may arrive before the project's first manifest; such a project is not listed yet.
  endpoint('PUT', /^\/sync\/projects\/([^/]+)\/objects\/([^/]+)$/, (req, res, store, body, id, hash) => {
    if (!HASH.test(hash)) return ctx.sendJson(res, 400, { msg: 'Некорректный хеш объекта' });
    if (!body || typeof body.envelope !== 'string') return ctx.sendJson(res, 400, { msg: 'Нет конверта' });
    if (!store.has(id)) store.set(id, { projectId: id, revision: 0, manifest: null, objects: new Map(), updatedAt: null });
    store.get(id).objects.set(hash, body.envelope);
    ctx.sendJson(res, 200, { status: 'ok' });
  });

  // A manifest is accepted only on top of the current revision; objects it does not keep go.
  endpoint('PUT', /^\/sync\/projects\/([^/]+)\/manifest$/, (req, res, store, body, id) => {
    if (!body || typeof body.envelope !== 'string' || !Number.isInteger(body.baseRevision) || !Array.isArray(body.keepObjects)) {
      return ctx.sendJson(res, 400, { msg: 'Некорректный манифест' });
    }
    const p = store.get(id) ?? { projectId: id, revision: 0, manifest: null, objects: new Map(), updatedAt: null };
    if (body.baseRevision !== p.revision) {
      return ctx.sendJson(res, 409, { msg: 'Конфликт ревизий', revision: p.revision });
    }
    const keep = new Set(body.keepObjects.map(String));
    for (const hash of [...p.objects.keys()]) if (!keep.has(hash)) p.objects.delete(hash);
    p.manifest = body.envelope;
    p.revision += 1;
    p.updatedAt = new Date().toISOString();
    store.set(id, p);
    ctx.sendJson(res, 200, { project: record(p) });
  });

  endpoint('DELETE', /^\/sync\/projects\/([^/]+)$/, (req, res, store, body, id) => {
    if (!store.has(id)) return notFound(res);
    store.delete(id);
    ctx.sendJson(res, 200, { status: 'ok' });
  });

  ctx.route('POST', /^\/__test\/sync-token$/, async (req, res) => {
    const body = (await ctx.readJson(req)) || {};
    const login = typeof body.login === 'string' && body.login ? body.login : 'sync-test';
    ctx.sendJson(res, 200, { token: ctx.issueToken({ login }) });
  });
  ctx.route('GET', /^\/__test\/sync-bodies$/, (req, res) => ctx.sendJson(res, 200, { bodies }));
};
