// What the portal's page views may do with the screen, the clipboard and
// sound in the real application: screen sharing after "Toestaan" gives
// frames the size of the screen (asked again every time; with two monitors,
// the primary one's, wherever the window is), a real click lets
// the page write the X clipboard but never read it, and the portal page
// plays sound before anyone has clicked in it.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { stopDesktopAndPortal } from './fixture.mjs';
import { startDesktop } from './desktop.mjs';
import { startDemoPortal } from '../../tools/demo-portal/portal.mjs';
import { makeHome, startApp, waitUntil } from './app.mjs';
import { sleep } from '../support/cdp.mjs';

const run = promisify(execFile);
const DIALOG = '^Toestemming – Velunor$';
const SCREEN = { width: 1920, height: 1080 };

let setting;
before(async () => {
  setting = { desktop: await startDesktop(SCREEN), portal: await startDemoPortal() };
});
after(() => stopDesktopAndPortal(setting));

async function withApp(body) {
  const home = await makeHome();
  const app = await startApp(setting.desktop, home, {
    env: { VELUNOR_PORTAL_URL: setting.portal.dashboard } });
  let page;
  try {
    page = await app.page(setting.portal.dashboard);
    await body(app, page);
  } finally {
    page?.close();
    await app.kill();
    await home.remove();
  }
}

const dialogs = () => setting.desktop.xdotool('search', '--onlyvisible', '--name', DIALOG)
    .catch(() => '');

async function answerDialog(key) {
  const id = await waitUntil(dialogs, { what: 'the permission dialog' });
  await setting.desktop.xdotool('windowactivate', '--sync', id.split('\n')[0]);
  await setting.desktop.xdotool('key', key);
}

// Runs `action` (an expression) in the page inside the handler of a real
// click, through the X server, on a cover laid over the page for it; its
// outcome lands in window.outcome.
async function onRealClick(app, page, action) {
  await page.evaluate(`void (window.outcome = undefined, (() => {
    const cover = document.createElement('div');
    cover.style.cssText = 'position: fixed; inset: 0; z-index: 2147483647';
    cover.addEventListener('click', () => {
      cover.remove();
      Promise.resolve().then(() => ${action}).then(
        (value) => { window.outcome = value ?? 'ok'; },
        (error) => { window.outcome = error.name; });
    }, { once: true });
    document.body.append(cover);
  })())`);
  const g = await setting.desktop.geometry(await app.mainWindow());
  await setting.desktop.xdotool('mousemove', '--sync', String(g.x + g.width / 2),
                                String(g.y + g.height / 2));
  await setting.desktop.xdotool('click', '1');
  await page.waitFor('window.outcome !== undefined');
  return page.evaluate('window.outcome');
}

// The size of the frames shared, read from a video playing them: until the
// first frame the track's settings give the size of the page's own screen.
const SHARE = `navigator.mediaDevices.getDisplayMedia({ video: true }).then(async (stream) => {
  const video = document.createElement('video');
  video.muted = true;
  video.srcObject = stream;
  await video.play();
  await new Promise((resolve) => video.requestVideoFrameCallback(resolve));
  stream.getTracks().forEach((t) => t.stop());
  return { width: video.videoWidth, height: video.videoHeight };
})`;

function startSharing(page) {
  return page.evaluate(`void (window.shared = undefined, ${SHARE}.then(
    (size) => { window.shared = size; }, (error) => { window.shared = error.name; }))`);
}

test('screen sharing after "Toestaan" is the whole screen, and it is asked every time', async () => {
  await withApp(async (app, page) => {
    await startSharing(page);
    await answerDialog('alt+t');
    await page.waitFor('window.shared !== undefined');
    assert.deepEqual(await page.evaluate('window.shared'), SCREEN);

    await startSharing(page);
    await answerDialog('alt+w');
    await page.waitFor('window.shared !== undefined');
    assert.equal(await page.evaluate('window.shared'), 'NotAllowedError');
  });
});

// What the dialog says: the engine cannot be told which monitor to share.
test('with two monitors the primary one is shared, also for a window on the other', async () => {
  const desktop = await startDesktop({ monitors: ['1920x1080', '2560x1440'] });
  const home = await makeHome();
  const app = await startApp(desktop, home, { env: { VELUNOR_PORTAL_URL: setting.portal.dashboard } });
  let page;
  try {
    page = await app.page(setting.portal.dashboard);
    await desktop.xdotool('windowmove', '--sync', await app.mainWindow(), '2200', '100');
    await page.waitFor('screen.width === 2560');
    await startSharing(page);
    const dialog = await waitUntil(() => desktop.xdotool('search', '--onlyvisible', '--name', DIALOG)
      .catch(() => ''), { what: 'the permission dialog' });
    await desktop.xdotool('windowactivate', '--sync', dialog.split('\n')[0]);
    await desktop.xdotool('key', 'alt+t');
    await page.waitFor('window.shared !== undefined');
    assert.deepEqual(await page.evaluate('window.shared'), { width: 1920, height: 1080 });
  } finally {
    page?.close();
    await app.kill();
    await home.remove();
    await desktop.stop();
  }
});

test('after a real click the page writes the X clipboard; reading it stays refused', async () => {
  await withApp(async (app, page) => {
    const clipboard = () => run('xclip', ['-o', '-selection', 'clipboard'],
                                { env: setting.desktop.env }).then((r) => r.stdout, () => '');
    assert.equal(await onRealClick(app, page, `navigator.clipboard.writeText('0201234567')`), 'ok');
    assert.equal(await clipboard(), '0201234567');
    assert.equal(await onRealClick(app, page, 'navigator.clipboard.readText()'), 'NotAllowedError');
    await sleep(300);
    assert.equal(await dialogs(), '', 'reading is refused without a prompt');
  });
});

// A tenth of a second of silence as a WAV file.
const SILENCE = (() => {
  const samples = 800;
  const wav = Buffer.alloc(44 + samples);
  wav.write('RIFF', 0);
  wav.writeUInt32LE(36 + samples, 4);
  wav.write('WAVEfmt ', 8);
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);      // PCM
  wav.writeUInt16LE(1, 22);      // mono
  wav.writeUInt32LE(8000, 24);   // samples per second
  wav.writeUInt32LE(8000, 28);   // bytes per second
  wav.writeUInt16LE(1, 32);      // bytes per sample
  wav.writeUInt16LE(8, 34);      // bits per sample
  wav.write('data', 36);
  wav.writeUInt32LE(samples, 40);
  wav.fill(128, 44);
  return `data:audio/wav;base64,${wav.toString('base64')}`;
})();

const PLAY = `new Audio(${JSON.stringify(SILENCE)}).play().then(() => 'played', (e) => e.name)`;

test('the portal page plays sound with no click since it loaded', async () => {
  await withApp(async (app, page) => {
    assert.equal(await page.evaluate('navigator.userActivation.hasBeenActive'), false);
    assert.equal(await page.evaluate(PLAY), 'played');
    // The engine decides per page: a frame of another origin inside the
    // portal page plays too. Should a later engine tell frames apart, this
    // is where the frame keeps the rule.
    const frame = await page.evaluate(`new Promise((resolve) => {
      window.addEventListener('message', (event) => resolve(event.data), { once: true });
      const frame = document.createElement('iframe');
      frame.src = 'data:text/html,' + encodeURIComponent(
        '<script>' + ${JSON.stringify(PLAY)} + '.then((r) => parent.postMessage(r, "*"))</' +
        'script>');
      document.body.append(frame);
    })`);
    assert.equal(frame, 'played');
  });
});
