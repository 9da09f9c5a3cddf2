// The demo portal's HTTP server, on loopback only.

import http from 'node:http';
import { pages, renderPage } from './pages.mjs';

// Non-page answers that the end-to-end tests point the window at.
const fixtures = {
  '/download/report.txt': (response) => {
    response.writeHead(200, {
      'Content-Type': 'text/plain; charset=utf-8',
      'Content-Disposition': 'attachment; filename="report.txt"',
      'Cache-Control': 'no-store',
    });
    response.end('Velunor demorapport\nOpenstaande orders: 3\n');
  },
  '/download/notes': (response) => {
    response.writeHead(200, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-store' });
    response.end('Notities bij de orders\n');
  },
  // Announces more than it sends, then drops the connection.
  '/download/cut-off.bin': (response) => {
    response.writeHead(200, {
      'Content-Type': 'application/octet-stream',
      'Content-Disposition': 'attachment; filename="cut-off.bin"',
      'Content-Length': '400000',
      'Cache-Control': 'no-store',
    });
    response.write(Buffer.alloc(100_000, 7));
    setTimeout(() => response.socket?.destroy(), 500);
  },
  // Asks for the microphone as soon as it loads and tells its parent frame
  // how that went.
  '/media-probe': (response) => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    response.end(`<!doctype html><meta charset="utf-8"><title>Microfoon</title><script>
      navigator.mediaDevices.getUserMedia({ audio: true }).then(
        (stream) => { stream.getTracks().forEach((t) => t.stop()); parent.postMessage('ok', '*'); },
        (error) => parent.postMessage(error.name, '*'));
    </script>`);
  },
  // Answers only after half a second, as a slow server would.
  '/download/late.txt': (response) => {
    setTimeout(() => {
      response.writeHead(200, {
        'Content-Type': 'text/plain; charset=utf-8',
        'Content-Disposition': 'attachment; filename="late.txt"',
        'Cache-Control': 'no-store',
      });
      response.end('Laat antwoord\n');
    }, 500);
  },
  // Starts a download of its own and at once sends the top page to the
  // address in ?to=, as a foreign frame in a portal page might: the frame is
  // gone by the time the download's answer comes.
  '/download-and-leave': (response, request) => {
    const to = new URL(request.url, 'http://127.0.0.1').searchParams.get('to') ?? '/';
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    // Inside a script element "</" would end it.
    const target = JSON.stringify(to).replaceAll('</', '<\\/');
    response.end(`<!doctype html><meta charset="utf-8"><title>Weg</title><script>
      const link = document.createElement('a');
      link.href = '/download/late.txt';
      link.download = 'vreemd.txt';
      document.documentElement.append(link);
      link.click();
      top.location = ${target};
    </script>`);
  },
  // A file under the name in ?name=, as a server names it.
  '/download/named': (response, request) => {
    const name = new URL(request.url, 'http://127.0.0.1').searchParams.get('name') ?? 'bestand.txt';
    response.writeHead(200, {
      'Content-Type': 'text/plain; charset=utf-8',
      'Content-Disposition': `attachment; filename*=UTF-8''${encodeURIComponent(name)}`,
      'Cache-Control': 'no-store',
    });
    response.end('Bestand met een gekozen naam\n');
  },
  // A frame that downloads "vreemd.txt" of its own origin: at once with
  // ?auto, and when the button that fills it is clicked.
  '/frame-download': (response, request) => {
    const auto = new URL(request.url, 'http://127.0.0.1').searchParams.has('auto');
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    response.end(`<!doctype html><meta charset="utf-8"><title>Vreemd</title>
      <style>html, body, button { margin: 0; width: 100%; height: 100%; }</style>
      <button id="save">Opslaan</button><script>
      const save = () => {
        const link = document.createElement('a');
        link.href = '/download/named?name=vreemd.txt';
        document.body.append(link);
        link.click();
        link.remove();
      };
      document.getElementById('save').addEventListener('click', save);
      ${auto ? 'save();' : ''}
    </script>`);
  },
  // A page behind HTTP basic authentication: user "demo", password "geheim".
  '/secure/': (response, request) => {
    const expected = `Basic ${Buffer.from('demo:geheim').toString('base64')}`;
    if (request.headers.authorization !== expected) {
      response.writeHead(401, { 'WWW-Authenticate': 'Basic realm="Velunor demo"',
                                'Content-Type': 'text/plain; charset=utf-8' });
      response.end('Aanmelden vereist\n');
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    response.end('<!doctype html><meta charset="utf-8"><title>Beveiligd</title><h1>Aangemeld</h1>');
  },
  // The languages the request asked for, as the server saw them.
  '/languages': (response, request) => {
    response.writeHead(200, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-store' });
    response.end(request.headers['accept-language'] ?? '');
  },
  '/no-content': (response) => {
    response.writeHead(204, { 'Cache-Control': 'no-store' });
    response.end();
  },
};

function answer(request, response) {
  const path = new URL(request.url, 'http://127.0.0.1').pathname;
  if (path === '/') {
    response.writeHead(302, { Location: '/dashboard/' });
    response.end();
    return;
  }
  if (Object.hasOwn(fixtures, path)) {
    fixtures[path](response, request);
    return;
  }
  const page = pages[path];
  if (!page) {
    response.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
    response.end('Niet gevonden\n');
    return;
  }
  response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
  response.end(renderPage(page));
}

// Answers { origin, dashboard, close() } once the server listens.
export function startDemoPortal({ port = 0, host = '127.0.0.1' } = {}) {
  const server = http.createServer(answer);
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      const origin = `http://${host}:${server.address().port}`;
      resolve({
        origin,
        dashboard: `${origin}/dashboard/`,
        close: () => new Promise((done) => {
          server.closeAllConnections?.();
          server.close(() => done());
        }),
      });
    });
  });
}
