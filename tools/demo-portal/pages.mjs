// The demo portal's pages. Each is a plain HTML document with the portal's
// title convention ("Velunor - Portaal - <page>").

import { notificationsCard, notificationsScript } from './notifications.mjs';
import { unreadCard, unreadScript } from './unread.mjs';
import { popoutPages, popoutsCard } from './popouts.mjs';
import { browserFeaturesPage } from './browser-features.mjs';
import { worksheetPage } from './worksheet.mjs';

const style = `
  body { font: 15px/1.5 system-ui, sans-serif; margin: 0; color: #0b4058; background: #f5f7f9; }
  main { max-width: 860px; margin: 32px auto; padding: 0 24px; }
  h1 { font-size: 24px; margin: 0 0 16px; }
  .card { background: #fff; border: 1px solid #e3e8ec; border-radius: 10px; padding: 16px 20px; margin-bottom: 16px; }
  a { color: #e95c19; }
  code { background: #eef2f5; padding: 1px 4px; border-radius: 4px; }
  button { font: inherit; padding: 4px 10px; border: 1px solid #c9d3da; border-radius: 6px; background: #fff; color: inherit; cursor: pointer; }
  .buttons { display: flex; flex-wrap: wrap; gap: 8px; }
  .status { color: #5b6b78; }
  #notify-log { font-size: 13px; color: #5b6b78; }
`;

export const pages = {
  '/dashboard/': {
    title: 'Dashboard',
    body: `
      <div class="card">
        <p>Welkom in het demoportaal. Dit venster is het hoofdvenster van Velunor Portaal.</p>
        <p id="desktop">Desktop: <code id="desktop-info">onbekend</code></p>
      </div>
      <div class="card">
        <h2>Desktopgebeurtenissen</h2>
        <p>Probeer <code>velunor-portal tel:+31205550100</code> terwijl Velunor draait.</p>
        <ul id="desktop-events"></ul>
      </div>${notificationsCard}${unreadCard}${popoutsCard}
      <div class="card">
        <h2>Links</h2>
        <ul>
          <li><a id="orders-link" href="/orders/">Orders</a> (blijft in het venster)</li>
          <li><a id="foreign-link" href="https://example.com/">Een externe website</a> (opent in de browser)</li>
          <li><a id="mail-link" href="mailto:support@velunor.nl">support@velunor.nl</a> (opent het mailprogramma)</li>
          <li><a id="download-link" href="/download/report.txt">report.txt</a> (een download)</li>
          <li><a id="browser-link" href="/browser/">Browserfuncties</a> (downloads, afdrukken, video, microfoon, spelling)</li>
          <li><a id="worksheet-link" href="/dashboard/werkblad/">Werkblad</a> (zoeken, dialoogvensters, een concept, bestand kiezen)</li>
          <li><a id="no-content-link" href="/no-content">Leeg antwoord</a> (204: de pagina blijft staan)</li>
          <li><button type="button" id="tel-script" onclick="location.href = 'tel:5'">Bel 5 via script</button> (<code>location.href = 'tel:5'</code>)</li>
        </ul>
      </div>`,
  },
  '/orders/': {
    title: 'Orders',
    body: `
      <div class="card">
        <p>Openstaande orders: <strong>3</strong></p>
        <p><a href="/dashboard/">Terug naar het dashboard</a></p>
      </div>`,
  },
  '/browser/': browserFeaturesPage,
  '/dashboard/werkblad/': worksheetPage,
  ...popoutPages,
};

// Shows the desktop object and lists every desktop event. Together with the
// notifications script and the ready call below it plays the real portal,
// which declares itself ready after every load.
const desktopScript = `
  const info = document.getElementById('desktop-info');
  if (info) info.textContent = JSON.stringify(window.__VELUNOR_DESKTOP__ ?? null);
  const events = document.getElementById('desktop-events');
  window.__desktopEvents = [];
  window.addEventListener('velunor-desktop', (event) => {
    window.__desktopEvents.push(event.detail);
    if (!events) return;
    const item = document.createElement('li');
    item.textContent = JSON.stringify(event.detail);
    events.append(item);
  });
`;

// Last, once every listener is in place. With "?ready=later" the page plays a
// portal that is slow to get ready: it declares itself ready only when
// window.declareReady() is called.
const readyScript = `
  window.declareReady = () => window.__VELUNOR_HOST__?.invoke('desktop_ready').catch(() => {});
  if (new URLSearchParams(location.search).get('ready') !== 'later') window.declareReady();
`;

function escapeHtml(text) {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

export function renderPage(page) {
  const title = `Velunor - Portaal - ${page.title}`;
  return `<!doctype html>
<html lang="nl">
<head>
<meta charset="utf-8">
<title>${escapeHtml(title)}</title>
<style>${style}</style>
</head>
<body>
<main>
<h1>${escapeHtml(page.title)}</h1>
${page.body}
</main>
<script>${desktopScript}</script>
<script>${notificationsScript}</script>
<script>${unreadScript}</script>
<script>${readyScript}</script>
</body>
</html>
`;
}
