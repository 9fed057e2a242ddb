'use strict';
// The update service: the latest Windows release of the stable channel and its installer.
//
//   GET /api/v1/releases/windows/latest?channel=stable&currentVersion=<version>+<build>
//   GET /downloads/<file name>
//
// Test switches (POST /__test/switches):
//   updateRelease:    {...members}     members that replace those of the release record
//   updateNone:       true             the latest release is the one the client runs (its
//                                      currentVersion, form-decoded)
//   updateBadRecord:  true             200 with a JSON array instead of a record
//   updateMissing:    true             404 for the release query
//   updateSlow:       {ms, body}       hold the answer back ms (default 15000); with body: true the
//                                      head goes out at once and the body trickles over ms
//   installerFile:    "path"           serve this file as the installer (default: a small
//                                      placeholder that carries no signature)
//   installerMissing: true             404 for the installer

const fs = require('node:fs');
const { trickleBody } = require('./rest-switches');

const RELEASE = {
  version: '2.1.0',
  buildNumber: 20,
  channel: 'stable',
  mandatory: false,
  fileName: 'Velmora-Setup-2.1.0.exe',
  notes: 'Что нового:\n• Быстрее открывается журнал сообщений\n• Исправлены ошибки',
  publishedAt: '2026-03-02T10:00:00Z',
};
const PLACEHOLDER = Buffer.from('MZ placeholder installer of the local update service\n');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

module.exports = function installUpdates(ctx) {
  const release = (url) => {
    const record = { ...RELEASE, downloadUrl: `${ctx.baseUrl}/downloads/${RELEASE.fileName}` };
    if (ctx.switches.updateNone) {
      const current = url.searchParams.get('currentVersion') || '';
      const plus = current.indexOf('+');
      record.version = plus < 0 ? current : current.slice(0, plus);
      record.buildNumber = plus < 0 ? 0 : Number(current.slice(plus + 1));
    }
    const overrides = ctx.switches.updateRelease;
    if (overrides && typeof overrides === 'object') Object.assign(record, overrides);
    return record;
  };

  ctx.route('GET', /^\/api\/v1\/releases\/windows\/latest$/, async (req, res, match, url) => {
    const sw = ctx.switches;
    const slow = sw.updateSlow ? { ms: 15000, body: false, ...(typeof sw.updateSlow === 'object' ? sw.updateSlow : {}) } : null;
    if (slow && slow.body) trickleBody(res, slow.ms);
    else if (slow) {
      await sleep(slow.ms);
      if (res.destroyed) return;
    }
    if (sw.updateMissing) return ctx.sendJson(res, 404, { msg: 'No release for this platform' });
    if (sw.updateBadRecord) return ctx.sendJson(res, 200, ['not', 'a', 'release', 'record']);
    ctx.sendJson(res, 200, release(url));
  });

  ctx.route('GET', /^\/downloads\/([^/]+)$/, (req, res) => {
    if (ctx.switches.installerMissing) return ctx.sendJson(res, 404, { msg: 'Not found' });
    const file = ctx.switches.installerFile;
    if (typeof file !== 'string') {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': PLACEHOLDER.length });
      return res.end(PLACEHOLDER);
    }
    fs.stat(file, (err, stat) => {
      if (err) return ctx.sendJson(res, 404, { msg: 'Not found' });
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': stat.size });
      fs.createReadStream(file).pipe(res);
    });
  });
};
