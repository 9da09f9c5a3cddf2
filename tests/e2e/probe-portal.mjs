// A portal for the delivery tests: every document reports each desktop event
// it gets (with its own identity, its count so far and whether it had called
// desktop_ready) to the server, which keeps the reports across reloads,
// navigations and crashes. Answers can be made slow, and so can 204s and
// downloads.

import http from 'node:http';

// ?ready=<ms> calls desktop_ready that long after the listener is in place
// (0: at once); ?ready=later only when the test calls window.declareReady().
const pageScript = `
  const documentId = Math.random().toString(36).slice(2) + Date.now().toString(36);
  let count = 0;
  let ready = false;
  window.__probe = { documentId, received: [] };
  window.addEventListener('velunor-desktop', (event) => {
    const report = { document: documentId, count: count++, ready, event: event.detail };
    window.__probe.received.push(event.detail);
    // A beacon is handed to the browser at once and outlives the document.
    navigator.sendBeacon('/report', JSON.stringify(report));
  });
  window.declareReady = () => {
    ready = true;
    return window.__VELUNOR_HOST__.invoke('desktop_ready');
  };
  const after = new URLSearchParams(location.search).get('ready') ?? '0';
  if (after !== 'later') setTimeout(() => window.declareReady(), Number(after));
`;

function page(title) {
  return `<!doctype html><html lang="nl"><head><meta charset="utf-8"><title>${title}</title></head>
<body><h1>${title}</h1>
<p><a id="slow-download" href="/download?ms=2500">rapport</a>
<a id="slow-no-content" href="/no-content?ms=2500">leeg</a></p>
<script>${pageScript}</script></body></html>`;
}

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function startProbePortal() {
  const reports = [];
  const requests = [];
  const server = http.createServer(async (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    requests.push(url.pathname + url.search);
    const ms = Number(url.searchParams.get('ms') ?? url.searchParams.get('delay') ?? 0);
    if (url.pathname === '/report') {
      let body = '';
      for await (const chunk of request) body += chunk;
      try {
        reports.push(JSON.parse(body));
      } catch {}
      response.writeHead(204);
      response.end();
      return;
    }
    await delay(Math.min(ms, 30_000));
    if (response.destroyed) return;
    if (url.pathname === '/no-content') {
      response.writeHead(204, { 'Cache-Control': 'no-store' });
      response.end();
    } else if (url.pathname === '/download') {
      response.writeHead(200, {
        'Content-Type': 'text/plain; charset=utf-8',
        'Content-Disposition': 'attachment; filename="rapport.txt"',
        'Cache-Control': 'no-store',
      });
      response.end('rapport\n');
    } else if (url.pathname.startsWith('/page/')) {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
      response.end(page(url.pathname.slice('/page/'.length) || 'start'));
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    start: `${origin}/page/start`,
    reports,
    requests,
    // The dial numbers the documents reported, in report order.
    dialed: () => reports.filter((r) => r.event?.type === 'dial').map((r) => r.event.number),
    close: () => new Promise((done) => {
      server.closeAllConnections?.();
      server.close(() => done());
    }),
  };
}
