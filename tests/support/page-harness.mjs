// Loads one of our packaged pages in headless Chromium the way the host shows
// it: from a local origin, under the packaged pages' content security policy,
// with a recording stand-in for the host's invoke function.

import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { CdpClient } from './cdp.mjs';
import { launchChromium } from './chromium.mjs';

export const PACKAGED_PAGE_POLICY =
  "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; script-src 'self'";

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
};

// Serves the files of `folder` on 127.0.0.1; HTML answers carry the policy.
export async function serveFolder(folder) {
  const root = normalize(folder + sep);
  const server = createServer(async (request, response) => {
    const path = normalize(join(root, decodeURIComponent(new URL(request.url, 'http://x').pathname)));
    const type = CONTENT_TYPES[extname(path)];
    const body = path.startsWith(root) && type ? await readFile(path).catch(() => null) : null;
    if (body === null) {
      response.writeHead(404).end();
      return;
    }
    const headers = { 'content-type': type, 'cache-control': 'no-store' };
    if (extname(path) === '.html') headers['content-security-policy'] = PACKAGED_PAGE_POLICY;
    response.writeHead(200, headers).end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Runs at document creation, before the page's scripts. `plan` maps a command
// to { resolve: value }, { reject: message } or "hold" (the test settles it
// later through __hostStandIn.held); unplanned commands answer null.
function standInSource({ plan, globals }) {
  return `(() => {
    const plan = ${JSON.stringify(plan)};
    const calls = [];
    const held = [];
    const violations = [];
    document.addEventListener('securitypolicyviolation', (event) => {
      violations.push({ directive: event.violatedDirective, blocked: event.blockedURI,
                        source: event.sourceFile, line: event.lineNumber });
    });
    window.__hostStandIn = { calls, held, violations };
    window.__VELUNOR_HOST__ = Object.freeze({
      invoke(command, args) {
        calls.push({ command, args: JSON.parse(JSON.stringify(args ?? null)) });
        const answer = plan[command] ?? { resolve: null };
        if (answer === 'hold') {
          return new Promise((resolve, reject) => held.push({ command, resolve, reject }));
        }
        return 'reject' in answer ? Promise.reject(new Error(answer.reject))
                                  : Promise.resolve(answer.resolve);
      },
    });
    Object.assign(window, ${JSON.stringify(globals)});
  })();`;
}

// One browser tab showing a packaged page. `load` starts a fresh document
// with a new plan, so each test sees the page as it is right after loading.
export class PackagedPage {
  #browser;
  #server;
  #scriptId = null;
  #uncaught = [];
  cdp;

  static async open(folder, { width, height, deviceScaleFactor = 1 }) {
    const page = new PackagedPage();
    // A half-opened page must not keep its server or browser alive: the test
    // file's process would then never end and the whole run would hang.
    try {
      page.#server = await serveFolder(folder);
      page.#browser = await launchChromium();
      page.cdp = await CdpClient.connect(await page.#browser.openPage());
      await page.cdp.send('Page.enable');
      await page.cdp.send('Runtime.enable');
      page.cdp.on('Runtime.exceptionThrown', ({ exceptionDetails }) => {
        page.#uncaught.push(exceptionDetails.exception?.description ?? exceptionDetails.text);
      });
      await page.cdp.send('Emulation.setDeviceMetricsOverride',
                          { width, height, deviceScaleFactor, mobile: false });
    } catch (error) {
      await page.close().catch(() => {});
      throw error;
    }
    return page;
  }

  async load(path, { plan = {}, globals = {} } = {}) {
    if (this.#scriptId !== null) {
      await this.cdp.send('Page.removeScriptToEvaluateOnNewDocument', { identifier: this.#scriptId });
    }
    ({ identifier: this.#scriptId } = await this.cdp.send(
        'Page.addScriptToEvaluateOnNewDocument', { source: standInSource({ plan, globals }) }));
    this.#uncaught = [];
    await this.cdp.navigate(`${this.#server.origin}/${path}`);
  }

  // The commands the page has sent so far, as { command, args }.
  calls() {
    return this.cdp.evaluate('window.__hostStandIn.calls');
  }

  violations() {
    return this.cdp.evaluate('window.__hostStandIn.violations');
  }

  // Exceptions the page did not catch, including unhandled rejections.
  uncaughtExceptions() {
    return [...this.#uncaught];
  }

  // Settles the oldest held call of `command`.
  settleHeld(command, outcome) {
    const how = 'reject' in outcome ? `reject(new Error(${JSON.stringify(outcome.reject)}))`
                                    : `resolve(${JSON.stringify(outcome.resolve)})`;
    return this.cdp.evaluate(`(() => {
      const held = window.__hostStandIn.held;
      const index = held.findIndex((call) => call.command === ${JSON.stringify(command)});
      if (index < 0) throw new Error('no held call of ${command}');
      held.splice(index, 1)[0].${how};
    })()`);
  }

  // A real pointer press and release at the centre of the element.
  async press(selector, clickCount = 1) {
    const { x, y } = await this.cdp.centreOf(selector);
    await this.cdp.click(x, y, clickCount);
  }

  async close() {
    this.cdp?.close();
    await this.#browser?.close();
    await this.#server?.close();
  }
}
