'use strict';
// The rest endpoints of the local service.
module.exports = function installrest(ctx) {};
