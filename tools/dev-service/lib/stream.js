'use strict';
// The stream endpoints of the local service.
module.exports = function installstream(ctx) {};
