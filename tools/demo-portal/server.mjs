#!/usr/bin/env node
// A small local web app that plays the portal on loopback, so the desktop
// application can be tried without the real portal.
//
//   node tools/demo-portal/server.mjs [--port N]
//
// Prints "demo portal: http://127.0.0.1:PORT/dashboard/" once it listens.

import http from 'node:http';
import { pages, renderPage } from './pages.mjs';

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

const server = http.createServer((request, response) => {
  const path = new URL(request.url, 'http://127.0.0.1').pathname;
  if (path === '/' ) {
    response.writeHead(302, { Location: '/dashboard/' });
    response.end();
    return;
  }
  const page = pages[path];
  if (!page) {
    response.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
    response.end('Niet gevonden\n');
    return;
  }
  response.writeHead(200, {
    'Content-Type': 'text/html; charset=utf-8',
    'Cache-Control': 'no-store',
  });
  response.end(renderPage(page));
});

server.listen(parsePort(process.argv), '127.0.0.1', () => {
  const { port } = server.address();
  console.log(`demo portal: http://127.0.0.1:${port}/dashboard/`);
});

for (const signal of ['SIGTERM', 'SIGINT']) process.on(signal, () => server.close(() => process.exit(0)));
