#!/usr/bin/env node
// Plays the portal on loopback, so the desktop application can be tried
// without the real portal.
//
//   node tools/demo-portal/server.mjs [--port N]
//
// Prints "demo portal: http://127.0.0.1:PORT/dashboard/" once it listens.

import { startDemoPortal } from './portal.mjs';

function parsePort(argv) {
  const at = argv.indexOf('--port');
  if (at < 0) return 0;
  const port = Number(argv[at + 1]);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error('demo portal: --port needs a number from 0 to 65535');
    process.exit(2);
  }
  return port;
}

const portal = await startDemoPortal({ port: parsePort(process.argv) });
console.log(`demo portal: ${portal.dashboard}`);
for (const signal of ['SIGTERM', 'SIGINT']) {
  process.on(signal, () => portal.close().then(() => process.exit(0)));
}
