'use strict';
// Failure switches of the REST side, set by tests with POST /__test/switches. Each switch is off
// when absent, null or false. A value may be an object with "path" (and "method") to limit it to
// one endpoint; without them it applies to every request that is not a /__test/ one.
//
//   slowHead:     {ms}               hold the status line and headers back for ms
//   slowBody:     {ms}               send the head at once, then trickle the body over ms
//   emptyBody:    {status}           answer with no body at all (default 200)
//   htmlError:    {status}           answer with an HTML error page (default 502)
//   refuseLogins: {status, msg}      POST /auth refuses everyone (default 403 and a text;
//                                    msg null gives an empty object)
//   answers:      [{path, method, status, json | raw | rawBase64, headers, times}]  fixed
//                                    answers; with "times" only that many requests get one
//   setCookie:    "name=value"       a Set-Cookie header on every answer
//   tokenWithoutConsumerKey: true    tokens issued without "consumerKey" in their payload

function asConfig(value, defaults) {
  if (value === undefined || value === null || value === false) return null;
  if (typeof value === 'number') return { ...defaults, ms: value, status: value };
  if (typeof value === 'object' && !Array.isArray(value)) return { ...defaults, ...value };
  return { ...defaults };
}

function applies(config, req, url) {
  if (config.path !== undefined && config.path !== url.pathname) return false;
  if (config.method !== undefined && config.method !== req.method) return false;
  return true;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Makes res.end send the head at once and the body in small pieces spread over ms.
function trickleBody(res, ms) {
  const end = res.end.bind(res);
  const write = res.write.bind(res);
  res.end = (chunk, ...rest) => {
    const body = Buffer.isBuffer(chunk) ? chunk : Buffer.from(chunk === undefined ? '' : String(chunk));
    if (body.length === 0) return end(...rest);
    const pieces = Math.min(body.length, 10);
    const size = Math.ceil(body.length / pieces);
    let offset = 0;
    const step = () => {
      if (res.destroyed) return;
      const next = body.subarray(offset, offset + size);
      offset += next.length;
      if (offset >= body.length) {
        end(next);
      } else {
        write(next);
        setTimeout(step, ms / pieces);
      }
    };
    step();
    return res;
  };
}

const HTML_PAGE = (status) =>
  `<!DOCTYPE html>\n<html><head><title>${status} Bad Gateway</title></head>` +
  `<body><h1>${status} Bad Gateway</h1><p>The upstream server did not answer.</p></body></html>\n`;

function installSwitches(ctx) {
  ctx.route('POST', /^\/__test\/reset-switches$/, (req, res) => {
    for (const key of Object.keys(ctx.switches)) delete ctx.switches[key];
    ctx.sendJson(res, 200, { status: 'ok' });
  });

  ctx.beforeRoutes.push(async (req, res, url) => {
    if (url.pathname.startsWith('/__test/')) return false;
    const sw = ctx.switches;

    if (typeof sw.setCookie === 'string') res.setHeader('Set-Cookie', sw.setCookie);

    const slowHead = asConfig(sw.slowHead, { ms: 9000 });
    if (slowHead && applies(slowHead, req, url)) {
      await sleep(slowHead.ms);
      if (res.destroyed) return true;
    }

    const slowBody = asConfig(sw.slowBody, { ms: 9500 });
    if (slowBody && applies(slowBody, req, url)) trickleBody(res, slowBody.ms);

    const empty = asConfig(sw.emptyBody, { status: 200 });
    if (empty && applies(empty, req, url)) {
      res.writeHead(empty.status, { 'Content-Length': 0 });
      res.end();
      return true;
    }

    const html = asConfig(sw.htmlError, { status: 502 });
    if (html && applies(html, req, url)) {
      const body = Buffer.from(HTML_PAGE(html.status));
      res.writeHead(html.status, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': body.length });
      res.end(body);
      return true;
    }

    const refuse = asConfig(sw.refuseLogins, { status: 403, msg: 'Вход временно запрещён' });
    if (refuse && req.method === 'POST' && url.pathname === '/auth') {
      ctx.sendJson(res, refuse.status, refuse.msg === null ? {} : { msg: refuse.msg });
      return true;
    }

    const answers = Array.isArray(sw.answers) ? sw.answers : sw.answers ? [sw.answers] : [];
    const fixed = answers.find(
      (a) => a && typeof a === 'object' && applies(a, req, url) && (a.times === undefined || a.times > 0));
    if (fixed) {
      if (fixed.times !== undefined) fixed.times -= 1;
      const status = fixed.status ?? 200;
      const headers = { ...(fixed.headers || {}) };
      let body;
      if (fixed.rawBase64 !== undefined) body = Buffer.from(fixed.rawBase64, 'base64');
      else if (fixed.raw !== undefined) body = Buffer.from(String(fixed.raw));
      else {
        body = Buffer.from(JSON.stringify(fixed.json ?? {}));
        headers['Content-Type'] ??= 'application/json; charset=utf-8';
      }
      res.writeHead(status, { ...headers, 'Content-Length': body.length });
      res.end(body);
      return true;
    }
    return false;
  });
}

module.exports = { installSwitches, trickleBody };
