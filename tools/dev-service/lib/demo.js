'use strict';
// --demo: a ready account with a shared source and a trickle of sample messages, for trying the
// program by hand.

const DEMO_LOGIN = 'demo';
const DEMO_PASSWORD = 'demo12345';
const TEAM_LOGIN = 'demo-team';
const TEAM_PASSWORD = 'team12345';

const MODULES = ['api', 'auth', 'billing', 'worker', 'frontend'];
const SAMPLES = [
  () => ({ level: 'info', event: 'request', method: 'GET', path: '/orders', status: 200, ms: rnd(5, 90) }),
  () => ({ level: 'warn', event: 'slow query', table: 'orders', ms: rnd(300, 1500) }),
  () => ({ level: 'error', event: 'payment declined', orderId: rnd(1000, 9999), reason: 'insufficient funds' }),
  () => `Пользователь ${rnd(1, 500)} вошёл в систему`,
  () => ({ level: 'info', event: 'job finished', job: 'reindex', items: rnd(10, 5000) }),
  () => ['queue', { depth: rnd(0, 40) }, true],
];

function rnd(min, max) {
  return min + Math.floor(Math.random() * (max - min + 1));
}

function sample(key) {
  const content = SAMPLES[rnd(0, SAMPLES.length - 1)]();
  return { id: `demo-${Date.now()}-${rnd(0, 1e6)}`, mess: content, module: MODULES[rnd(0, MODULES.length - 1)], mode: 'light', key, timestamp: Date.now() };
}

module.exports = function installDemo(ctx) {
  if (!ctx.opts.demo) return;
  const demo = ctx.createUser(DEMO_LOGIN, DEMO_PASSWORD);
  const team = ctx.createUser(TEAM_LOGIN, TEAM_PASSWORD);
  const shared = ctx.createCollaboration(team, 'Команда оплаты');
  shared.members.push({ id: demo.id, login: demo.login, role: 'member' });

  ctx.on('ready', () => {
    console.log(`demo account: login "${DEMO_LOGIN}", password "${DEMO_PASSWORD}"`);
    console.log(`second account (owns the shared source "${shared.name}"): login "${TEAM_LOGIN}", password "${TEAM_PASSWORD}"`);
    console.log(`send your own message: curl -X POST ${ctx.baseUrl}/sendmess -H 'Content-Type: application/json' ` +
      `-d '{"key":"${demo.consumerKey}","module":"curl","mess":"hello"}'`);
  });

  // One sample every 2.5 s, mostly to the demo user's own key, now and then to the shared one.
  const timer = setInterval(() => {
    const key = Math.random() < 0.75 ? demo.consumerKey : shared.consumerKey;
    ctx.pushMessage(key, sample(key));
  }, 2500);
  timer.unref();
};
