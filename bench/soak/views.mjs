// The bench's hold on the running program: its main portal page and its
// notification page through the DevTools protocol, kept across navigations
// and renderer crashes, and the main window through the X server.

import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { CdpClient, listTargets, sleep } from '../../tests/support/cdp.mjs';
import { PACKAGED_TOAST } from '../../tests/e2e/app.mjs';
import { POPOUT_PREFIX } from './portal.mjs';

// Polls an in-memory condition; answers whether it held within `timeoutMs`.
export async function settles(check, timeoutMs, intervalMs = 5) {
  for (const deadline = Date.now() + timeoutMs; ;) {
    if (await check()) return true;
    if (Date.now() > deadline) return false;
    await sleep(intervalMs);
  }
}

// One DevTools connection to the page target that `matches` (the endpoint
// takes one client per target), shared by every lane. A call that fails
// because the page is between documents, crashed or not yet set up is tried
// again until `deadlineMs`: the expressions given must be safe to repeat.
class PageConnection {
  #client = null;
  #connecting = null;

  constructor(debugPort, matches, what) {
    this.debugPort = debugPort;
    this.matches = matches;
    this.what = what;
  }

  async #connect() {
    if (this.#client) return this.#client;
    this.#connecting ??= (async () => {
      for (const deadline = Date.now() + 30_000; ;) {
        const targets = await listTargets(this.debugPort).catch(() => []);
        const target = targets.find((t) => t.type === 'page' && this.matches(t.url) &&
                                           t.webSocketDebuggerUrl);
        if (target) {
          const client = await CdpClient.connect(target).catch(() => null);
          if (client) return (this.#client = client);
        }
        if (Date.now() > deadline) throw new Error(`no DevTools target for the ${this.what}`);
        await sleep(100);
      }
    })().finally(() => { this.#connecting = null; });
    return this.#connecting;
  }

  drop(client) {
    if (this.#client !== client) return;
    this.#client = null;
    client.close();
  }

  async evaluate(expression, { timeoutMs = 15_000, deadlineMs = 60_000 } = {}) {
    let lastError;
    for (const deadline = Date.now() + deadlineMs; Date.now() < deadline;) {
      const client = await this.#connect();
      try {
        return await client.evaluate(expression, timeoutMs);
      } catch (error) {
        lastError = error;
        if (/closed|timed out|WebSocket/.test(error.message)) this.drop(client);
        await sleep(100);
      }
    }
    throw new Error(`${this.what}: ${lastError?.message.split('\n')[0]}`);
  }

  async send(method, params = {}, timeoutMs = 10_000) {
    return (await this.#connect()).send(method, params, timeoutMs);
  }

  // Kills the page's renderer; the next call connects anew.
  async crash() {
    const client = await this.#connect();
    await client.send('Page.crash', {}, 2000).catch(() => {});
    this.drop(client);
  }

  close() {
    if (this.#client) this.drop(this.#client);
  }
}

export function mainPage(app, portal) {
  const page = new PageConnection(app.debugPort, (url) => url.startsWith(`${portal.origin}/dashboard/`) &&
                                  !url.startsWith(portal.origin + POPOUT_PREFIX), 'main portal page');
  // Runs [command, args] pairs in the portal page, all at once; a call cut
  // off by a navigation or crash is made again.
  page.invokeAll = (calls) => page.evaluate(`window.__soak.invokeAll(${JSON.stringify(calls)})`);
  return page;
}

// The user at the notification page: a plan for a card is carried out the
// moment the card is in the stack (a mutation observer runs before the page
// can take its next script, so no later card can push it out first), as a
// press of its button, or a typed reply sent. Installed again in every new
// document of the page.
const USER = `(() => {
  if (window.__soakUser) return;
  const stack = document.getElementById('stack');
  if (!window.velunorToast || !stack) throw new Error('the notification page is not set up');
  const press = (selector) => (card) => card.querySelector(selector).click();
  const actions = {
    look: () => {},
    answer: press('.answer'),
    decline: press('.decline'),
    open: press('.open'),
    reply: (card, text) => {
      const input = card.querySelector('.reply input');
      input.value = text;
      input.dispatchEvent(new Event('input', { bubbles: true }));
      card.querySelector('.reply').requestSubmit();
    },
  };
  const plans = new Map();
  const carryOut = () => {
    for (const card of stack.children) {
      const plan = plans.get(card.dataset.id);
      if (!plan) continue;
      plans.delete(card.dataset.id);
      actions[plan.action](card, plan.text);
      plan.done(true);
    }
  };
  new MutationObserver(carryOut).observe(stack, { childList: true });
  window.__soakUser = {
    plan: (id, action, text, timeoutMs) => new Promise((done) => {
      const plan = { action, text, done };
      plans.set(id, plan);
      setTimeout(() => {
        if (plans.get(id) !== plan) return;
        plans.delete(id);
        done(false);
      }, timeoutMs);
      carryOut();
    }),
  };
})();`;

export function notificationPage(app) {
  const page = new PageConnection(app.debugPort, (url) => url === PACKAGED_TOAST, 'notification page');
  // Resolves true once `action` was done to the card `cardId`, false if the
  // card did not come within `timeoutMs`.
  page.plan = (cardId, action, text = null, timeoutMs = 8000) => page.evaluate(
      `${USER}; window.__soakUser.plan(${JSON.stringify(cardId)}, ${JSON.stringify(action)},
                                        ${JSON.stringify(text)}, ${timeoutMs})`,
      { timeoutMs: timeoutMs + 5000 });
  return page;
}

// The main window as the window manager shows it: mapped or not (watched by
// the X probe), and whether it is the active window (xprop -spy on the root).
export async function watchMainWindow(desktop, windowId) {
  const maps = await desktop.watch('watch-map', windowId);
  const spy = spawn('xprop', ['-root', '-spy', '_NET_ACTIVE_WINDOW'],
                    { env: desktop.env, stdio: ['ignore', 'pipe', 'ignore'] });
  let active = 0;
  let text = '';
  spy.stdout.on('data', (chunk) => {
    text += chunk;
    const lines = text.split('\n');
    text = lines.pop();
    const last = lines.reverse().map((line) => /# (0x[0-9a-f]+)/.exec(line)).find(Boolean);
    if (last) active = Number(last[1]);
  });
  // Lines come only with changes: the state before them is read once.
  const { stdout } = await promisify(execFile)('xwininfo', ['-id', String(windowId)], { env: desktop.env });
  const mappedAtStart = stdout.includes('IsViewable');
  const mapped = () => (maps.lines.length ? maps.lines.at(-1).startsWith('map ') : mappedAtStart);
  const watch = {
    mapped,
    putAways: 0,
    // Sends the main window to the tray (or minimises it, without one) as a
    // user closing it would, once it has taken the focus it asked for: an
    // activation still on its way would bring it back.
    async putAway() {
      if (!mapped()) return;
      await settles(() => active === Number(windowId), 1000);
      for (let attempt = 0; attempt < 3; attempt++) {
        await desktop.wmctrl('-i', '-c', windowId);
        if (await settles(() => !mapped(), 3000)) {
          watch.putAways++;
          return;
        }
      }
      throw new Error('the main window did not leave the screen');
    },
    // After something that brings the main window forward.
    async cameForward(what) {
      if (!(await settles(mapped, 5000))) throw new Error(`${what}: the main window did not come forward`);
      await watch.putAway();
    },
    stop() {
      maps.stop();
      spy.kill();
    },
  };
  return watch;
}
