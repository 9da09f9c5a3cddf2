// A minimal Chrome DevTools Protocol client over a WebSocket.
//
// Deliberately generic: it talks to any DevTools endpoint (a headless
// Chromium started by chromium.mjs, or Qt WebEngine's remote debugging port,
// which speaks an older protocol). It therefore uses only long-stable methods
// and finds targets through the /json/list HTTP endpoint.

import { writeFile } from 'node:fs/promises';
import WebSocket from 'ws';

const DEFAULT_TIMEOUT_MS = 10_000;

// The page-type targets (and others) the DevTools endpoint lists right now.
export async function listTargets(port, host = '127.0.0.1') {
  const response = await fetch(`http://${host}:${port}/json/list`,
                               { signal: AbortSignal.timeout(DEFAULT_TIMEOUT_MS) });
  if (!response.ok) throw new Error(`/json/list answered ${response.status}`);
  return response.json();
}

// Polls /json/list until a target satisfies `predicate`, e.g. one whose URL
// names a given view; views of a starting application appear one by one.
export async function waitForTarget(port, predicate, timeoutMs = DEFAULT_TIMEOUT_MS,
                                    host = '127.0.0.1') {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const targets = await listTargets(port, host).catch(() => []);
    const found = targets.find(predicate);
    if (found) return found;
    if (Date.now() > deadline) throw new Error(`no matching DevTools target after ${timeoutMs} ms`);
    await sleep(100);
  }
}

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function withTimeout(promise, timeoutMs, what) {
  let timer;
  const expiry = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} timed out after ${timeoutMs} ms`)),
                       timeoutMs);
  });
  return Promise.race([promise, expiry]).finally(() => clearTimeout(timer));
}

export class CdpClient {
  #socket;
  #nextId = 1;
  #pending = new Map();  // id -> { resolve, reject, method }
  #listeners = new Map();  // method -> Set<handler>
  #closed = false;

  constructor(socket) {
    this.#socket = socket;
    socket.on('message', (data) => this.#dispatch(JSON.parse(data.toString())));
    socket.on('close', () => this.#failAll(new Error('DevTools connection closed')));
    socket.on('error', (error) => this.#failAll(error));
  }

  // Connects to a target's webSocketDebuggerUrl (or a target object from listTargets).
  static async connect(target, timeoutMs = DEFAULT_TIMEOUT_MS) {
    const url = typeof target === 'string' ? target : target.webSocketDebuggerUrl;
    if (!url) throw new Error('target has no webSocketDebuggerUrl (is another client attached?)');
    const socket = new WebSocket(url, { perMessageDeflate: false });
    await withTimeout(new Promise((resolve, reject) => {
      socket.once('open', resolve);
      socket.once('error', reject);
    }), timeoutMs, `connecting to ${url}`);
    return new CdpClient(socket);
  }

  send(method, params = {}, timeoutMs = DEFAULT_TIMEOUT_MS) {
    if (this.#closed) return Promise.reject(new Error(`${method}: connection is closed`));
    const id = this.#nextId++;
    const answer = new Promise((resolve, reject) => {
      this.#pending.set(id, { resolve, reject, method });
    });
    this.#socket.send(JSON.stringify({ id, method, params }));
    return withTimeout(answer, timeoutMs, method).finally(() => this.#pending.delete(id));
  }

  // Subscribes to an event; returns the function that unsubscribes.
  on(method, handler) {
    if (!this.#listeners.has(method)) this.#listeners.set(method, new Set());
    this.#listeners.get(method).add(handler);
    return () => this.#listeners.get(method)?.delete(handler);
  }

  // Resolves with the params of the next `method` event that satisfies `predicate`.
  once(method, predicate = () => true, timeoutMs = DEFAULT_TIMEOUT_MS) {
    let off;
    const seen = new Promise((resolve) => {
      off = this.on(method, (params) => {
        if (predicate(params)) resolve(params);
      });
    });
    return withTimeout(seen, timeoutMs, `waiting for ${method}`).finally(() => off());
  }

  // Evaluates an expression in the page's main world, awaiting a returned
  // promise, and answers its value as JSON. A thrown exception or a rejected
  // promise becomes a rejected call here.
  async evaluate(expression, timeoutMs = DEFAULT_TIMEOUT_MS) {
    const { result, exceptionDetails } = await this.send('Runtime.evaluate', {
      expression,
      returnByValue: true,
      awaitPromise: true,
    }, timeoutMs);
    if (exceptionDetails) {
      const text = exceptionDetails.exception?.description ?? exceptionDetails.text;
      throw new Error(`page threw: ${text}`);
    }
    return result.value;
  }

  // Evaluates `expression` until it gives a truthy value, and answers that value.
  async waitFor(expression, timeoutMs = DEFAULT_TIMEOUT_MS, intervalMs = 50) {
    const deadline = Date.now() + timeoutMs;
    let lastError;
    for (;;) {
      try {
        const value = await this.evaluate(expression);
        if (value) return value;
      } catch (error) {
        lastError = error;  // the page may be between documents; try again
      }
      if (Date.now() > deadline) {
        const reason = lastError ? ` (last error: ${lastError.message})` : '';
        throw new Error(`waitFor(${expression}) timed out after ${timeoutMs} ms${reason}`);
      }
      await sleep(intervalMs);
    }
  }

  // Navigates the target and resolves once the new document's load event fired.
  async navigate(url, timeoutMs = DEFAULT_TIMEOUT_MS) {
    await this.send('Page.enable');
    const loaded = this.once('Page.loadEventFired', () => true, timeoutMs);
    const { errorText } = await this.send('Page.navigate', { url });
    if (errorText) {
      loaded.catch(() => {});
      throw new Error(`navigating to ${url} failed: ${errorText}`);
    }
    await loaded;
  }

  // Writes a PNG of the current viewport to `path` and answers the bytes.
  async screenshot(path, params = {}) {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png', ...params });
    const bytes = Buffer.from(data, 'base64');
    if (path) await writeFile(path, bytes);
    return bytes;
  }

  // The centre of the first element matching `selector`, in CSS pixels of the viewport.
  async centreOf(selector) {
    const box = await this.evaluate(`(() => {
      const element = document.querySelector(${JSON.stringify(selector)});
      if (!element) return null;
      const r = element.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    })()`);
    if (!box) throw new Error(`no element matches ${selector}`);
    return box;
  }

  // Moves the pointer to (x, y) without pressing, so that :hover applies there.
  async hover(x, y) {
    await this.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y });
  }

  // A real left press and release at (x, y); clickCount 2 makes the second
  // press of a double press.
  async click(x, y, clickCount = 1) {
    const base = { x, y, button: 'left', clickCount };
    await this.hover(x, y);
    await this.send('Input.dispatchMouseEvent', { ...base, type: 'mousePressed' });
    await this.send('Input.dispatchMouseEvent', { ...base, type: 'mouseReleased' });
  }

  close() {
    this.#closed = true;
    this.#socket.close();
  }

  #dispatch(message) {
    if (message.id !== undefined) {
      const call = this.#pending.get(message.id);
      if (!call) return;
      if (message.error) {
        call.reject(new Error(`${call.method}: ${message.error.message}`));
      } else {
        call.resolve(message.result);
      }
      return;
    }
    for (const handler of this.#listeners.get(message.method) ?? []) handler(message.params);
  }

  #failAll(error) {
    this.#closed = true;
    for (const call of this.#pending.values()) call.reject(error);
    this.#pending.clear();
  }
}
