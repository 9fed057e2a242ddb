'use strict';
// --demo: a ready account and a trickle of sample messages, for trying the program by hand.
module.exports = function installDemo(ctx) {
  if (!ctx.opts.demo) return;
  ctx.on('ready', () => {
    console.log('demo account: login "demo", password "demo12345"');
  });
};
