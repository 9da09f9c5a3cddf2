// The portal the soak bench drives. Every document under /dashboard/ says
// hello and, once it has called desktop_ready, ready; it reports each desktop
// event it gets, by beacon (which outlives the document), and reacts as the
// portal does: a WhatsApp reply gets its result, an answered call is reported
// answered, an opened link is followed. The server keeps every report across
// navigations and crashes, and lets the bench wait for one without polling.
// Pop-outs live under /dashboard/venster/NAME, titled "Venster NAME".

import http from 'node:http';

export const POPOUT_PREFIX = '/dashboard/venster/';

const PAGE_SCRIPT = `(() => {
  const documentId = Math.random().toString(36).slice(2) + Date.now().toString(36);
  const host = window.__VELUNOR_HOST__;
  const path = location.pathname + location.search;
  let ready = false;
  const report = (body) =>
    navigator.sendBeacon('/report', JSON.stringify({ document: documentId, path, ...body }));
  const quietly = (promise) => { promise.catch(() => {}); };
  const reactions = {
    'whatsapp-reply': (e) => quietly(host.invoke('desktop_reply_result', { id: e.id, ok: true })),
    'call-answer': (e) => quietly(host.invoke('desktop_call',
                                              { call: { callId: e.callId, state: 'answered' } })),
    open: (e) => location.assign(e.href),
  };
  window.addEventListener('velunor-desktop', (event) => {
    report({ kind: 'event', ready, event: event.detail });
    reactions[event.detail?.type]?.(event.detail);
  });
  // What the bench has the portal do: commands, all at once, and navigations.
  window.__soak = Object.freeze({
    invokeAll: (calls) => Promise.all(calls.map(([command, args]) => host.invoke(command, args)))
      .then((answers) => answers.length),
    go: (to) => { location.assign(to); return true; },
  });
  report({ kind: 'hello' });
  ready = true;
  host.invoke('desktop_ready').then(() => report({ kind: 'ready' }), () => {});
})();`;

function titleOf(path) {
  return path.startsWith(POPOUT_PREFIX) ? `Venster ${path.slice(POPOUT_PREFIX.length)}` : 'Portaal';
}

function page(path) {
  const title = titleOf(path);
  return `<!doctype html><html lang="nl"><head><meta charset="utf-8"><title>${title}</title></head>
<body><h1>${title}</h1><p>${path}</p><script>${PAGE_SCRIPT}</script></body></html>`;
}

export async function startSoakPortal() {
  // Each report: { document, path, kind: 'hello' | 'ready' | 'event', ready?, event? }.
  const reports = [];
  const waiters = new Set();
  const server = http.createServer(async (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    if (url.pathname === '/report' && request.method === 'POST') {
      let body = '';
      for await (const chunk of request) body += chunk;
      response.writeHead(204);
      response.end();
      try {
        reports.push({ ...JSON.parse(body), at: Date.now() });
      } catch {
        return;
      }
      for (const waiter of waiters) waiter();
      return;
    }
    if (!url.pathname.startsWith('/dashboard/')) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    response.end(page(url.pathname));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    dashboard: `${origin}/dashboard/`,
    reports,
    // Resolves with the first report from index `from` on (by default: from
    // now on) that `matches`; rejects after `timeoutMs`.
    nextReport(matches, timeoutMs, what, from = reports.length) {
      return new Promise((resolve, reject) => {
        let next = from;
        const waiter = () => {
          for (; next < reports.length; next++) {
            if (!matches(reports[next])) continue;
            finish();
            resolve(reports[next]);
            return;
          }
        };
        const timer = setTimeout(() => {
          finish();
          reject(new Error(`timed out after ${timeoutMs} ms waiting for ${what}`));
        }, timeoutMs);
        const finish = () => {
          clearTimeout(timer);
          waiters.delete(waiter);
        };
        waiters.add(waiter);
        waiter();
      });
    },
    close: () => new Promise((done) => {
      server.closeAllConnections?.();
      server.close(() => done());
    }),
  };
}
