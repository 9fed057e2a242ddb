'use strict';
// The sync endpoints of the local service.
module.exports = function installsync(ctx) {};
