// Downloads in the real application: every kind the portal page starts on
// the user's click lands complete in the user's download folder (here a
// private one named in user-dirs.dirs) under a name that replaces nothing,
// fits the file system and has no direction controls; a download the server
// cuts off leaves no file; one without the user's click, or a foreign
// frame's, is asked about in Dutch, and a refusal stands; the title bar and
// the notification page cannot download at all; a foreign frame that
// downloads and sends the page back to the portal takes nothing down.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { startDesktopAndPortal, stopDesktopAndPortal } from './fixture.mjs';
import { makeHome, startApp, waitUntil, PACKAGED_TOAST } from './app.mjs';
import { startDemoPortal } from '../../tools/demo-portal/portal.mjs';
import { sleep } from '../support/cdp.mjs';

let setting;
let home;
let app;
let page;
let folder;

before(async () => {
  setting = await startDesktopAndPortal();
  home = await makeHome();
  folder = join(home.path, 'Ontvangen');
  await mkdir(join(home.path, 'config'), { recursive: true });
  await writeFile(join(home.path, 'config', 'user-dirs.dirs'),
                  '# written by a test\nXDG_DESKTOP_DIR="$HOME/Bureaublad"\n' +
                  'XDG_DOWNLOAD_DIR="$HOME/Ontvangen"\n');
  app = await startApp(setting.desktop, home,
                       { env: { VELUNOR_PORTAL_URL: setting.portal.dashboard } });
  page = await app.page(setting.portal.dashboard);
});

after(async () => {
  page?.close();
  await app?.kill();
  await home?.remove();
  await stopDesktopAndPortal(setting);
});

const files = async () => (await readdir(folder).catch(() => [])).sort();

// A link the page clicks itself, as a portal's script does.
function clickScript(href, download) {
  return `(() => {
    const link = document.createElement('a');
    link.href = ${href};
    ${download === undefined ? '' : `link.download = ${JSON.stringify(download)};`}
    document.body.append(link);
    link.click();
    link.remove();
  })()`;
}

// The same after the user's click: a real press on a cover over the page.
async function clickToDownload(view, href, download) {
  await view.evaluate(`(() => {
    const cover = document.createElement('button');
    cover.style = 'position: fixed; inset: 0; z-index: 2147483647; opacity: 0';
    cover.addEventListener('click', () => { cover.remove(); ${clickScript(href, download)}; });
    document.body.append(cover);
  })()`);
  await view.click(10, 10);
}

async function downloadAndWait(view, href, download, name) {
  await clickToDownload(view, href, download);
  await waitUntil(async () => (await files()).includes(name), { what: `${name} downloaded` });
}

const QUESTION = '^Download toestaan\\? – Velunor$';

// The X id of the question on screen, or ''.
async function question() {
  const found = await setting.desktop.xdotool('search', '--onlyvisible', '--name', QUESTION)
      .catch(() => '');
  return found.split('\n')[0];
}

async function answer(choice) {
  const dialog = await waitUntil(question, { what: 'the download question' });
  await setting.desktop.xdotool('windowactivate', '--sync', dialog);
  await setting.desktop.xdotool('key', choice === 'Toestaan' ? 'alt+t' : 'Escape');
  await waitUntil(async () => (await question()) === '', { what: 'the question answered' });
}

// A frame at the top left of the portal page; `loaded` waits for its load.
function addFrame(view, src) {
  return view.evaluate(`void document.body.append(Object.assign(document.createElement('iframe'), {
    style: 'position: fixed; left: 0; top: 0; width: 300px; height: 200px; z-index: 2147483647',
    onload: (event) => { event.target.dataset.loaded = 'yes'; },
    src: ${JSON.stringify(src)} }))`);
}

const loaded = (view) => view.waitFor(`document.querySelector('iframe')?.dataset.loaded === 'yes'`);

const removeFrames = (view) => view.evaluate(
    `document.querySelectorAll('iframe').forEach((frame) => frame.remove())`);

test('each kind of download lands complete under a name of its own', async () => {
  const cases = [
    { what: 'attachment', href: `'/download/report.txt'`, name: 'report.txt',
      text: 'Velunor demorapport\nOpenstaande orders: 3\n' },
    { what: 'download attribute', href: `'/download/notes'`, download: 'notities.txt',
      name: 'notities.txt', text: 'Notities bij de orders\n' },
    { what: 'blob', href: `URL.createObjectURL(new Blob(['gemaakt door script']))`,
      download: 'overzicht.csv', name: 'overzicht.csv', text: 'gemaakt door script' },
    { what: 'data', href: `'data:text/plain;charset=utf-8,data%20inhoud'`, download: 'data.txt',
      name: 'data.txt', text: 'data inhoud' },
    { what: 'same name again', href: `'/download/report.txt'`, name: 'report (1).txt',
      text: 'Velunor demorapport\nOpenstaande orders: 3\n' },
    { what: 'and again', href: `'/download/report.txt'`, name: 'report (2).txt',
      text: 'Velunor demorapport\nOpenstaande orders: 3\n' },
  ];
  for (const c of cases) {
    await downloadAndWait(page, c.href, c.download, c.name);
    assert.equal(await readFile(join(folder, c.name), 'utf8'), c.text, c.what);
  }
  assert.deepEqual(await files(), cases.map((c) => c.name).sort());
  // The user sees them.
  const panel = await setting.desktop.xdotool('search', '--onlyvisible', '--pid', String(app.pid),
                                              '--name', '^Downloads – Velunor$');
  assert.ok(panel);
  assert.equal(await page.evaluate('location.href'), setting.portal.dashboard);
});

test('a download the server cuts off leaves no file behind', async () => {
  const before = await files();
  await clickToDownload(page, `'/download/cut-off.bin'`);
  // Written under a temporary name while it runs (the engine tries again a
  // few times), then removed.
  const temporary = async () => (await files()).filter((name) => name.startsWith('cut-off'));
  await waitUntil(async () => (await temporary()).length > 0, { what: 'the temporary file' });
  assert.ok((await temporary()).every((name) => name.endsWith('.part.download')),
            (await temporary()).join());
  // Gone for good, not between two tries.
  let goneSince;
  await waitUntil(async () => {
    if ((await temporary()).length > 0) goneSince = undefined; else goneSince ??= Date.now();
    return goneSince !== undefined && Date.now() - goneSince > 3000;
  }, { what: 'the temporary file removed', timeoutMs: 40_000 });
  assert.deepEqual(await files(), before);
});

test('names show as they are, without direction controls, and fit the file system', async () => {
  const long = 'x'.repeat(296) + '.txt';
  const wide = '\u00e9'.repeat(150) + '.txt';
  const cases = [
    { suggested: '<font color=red size=7>VEILIG gescand.txt',
      saved: (name) => name === '<font color=red size=7>VEILIG gescand.txt' },
    { suggested: '\u202Etxt.exe', saved: (name) => name === 'txt.exe' },
    { suggested: 'factuur\u2066\u200Fpdf.exe', saved: (name) => name === 'factuurpdf.exe' },
    { suggested: long, saved: (name) => name.startsWith('xxxx') && name.endsWith('.txt') },
    { suggested: wide, saved: (name) => name.startsWith('\u00e9') && name.endsWith('.txt') },
  ];
  for (const c of cases) {
    const before = await files();
    await clickToDownload(page, `'/download/named?name=' + encodeURIComponent(${JSON.stringify(c.suggested)})`);
    const added = await waitUntil(async () => {
      const now = (await files()).filter((name) => !before.includes(name));
      return now.length === 1 && !now[0].endsWith('.download') && !now[0].includes('.part') ? now[0]
                                                                                          : undefined;
    }, { what: `${JSON.stringify(c.suggested)} saved` });
    assert.ok(c.saved(added), `${JSON.stringify(c.suggested)} saved as ${JSON.stringify(added)}`);
    assert.ok(Buffer.byteLength(added) <= 255, added);
    assert.equal(await readFile(join(folder, added), 'utf8'), 'Bestand met een gekozen naam\n');
  }
});

test("the portal's own download without the user's click is asked about, and a refusal stands",
     async () => {
  const before = await files();
  // A new document, which has had no input yet.
  await page.navigate(setting.portal.dashboard);
  await page.evaluate(clickScript(`'/download/named?name=gevraagd.txt'`));
  await answer('Toestaan');
  await waitUntil(async () => (await files()).includes('gevraagd.txt'), { what: 'allowed' });
  await page.evaluate(clickScript(`'/download/named?name=geweigerd.txt'`));
  await answer('Weigeren');
  await page.evaluate(clickScript(`'/download/named?name=weer.txt'`));
  await sleep(2000);
  assert.equal(await question(), '', 'no second question after a refusal');
  // The user's click still counts.
  await downloadAndWait(page, `'/download/named?name=na-klik.txt'`, undefined, 'na-klik.txt');
  await sleep(500);
  assert.deepEqual((await files()).filter((name) => !before.includes(name)),
                   ['gevraagd.txt', 'na-klik.txt']);
});

test("a foreign frame's download is asked about, also after a click in the frame", async () => {
  const before = await files();
  const first = await startDemoPortal({ host: '127.0.0.2' });
  const second = await startDemoPortal({ host: '127.0.0.2' });
  try {
    // At once as it loads, without any click.
    await addFrame(page, `${first.origin}/frame-download?auto`);
    await answer('Weigeren');
    await removeFrames(page);
    await addFrame(page, `${first.origin}/frame-download?auto`);
    await sleep(2000);
    assert.equal(await question(), '', 'no second question for a refused origin');
    await removeFrames(page);
    // The user clicks the frame's own button: still another origin's file.
    await addFrame(page, `${second.origin}/frame-download`);
    await loaded(page);
    await page.click(150, 100);
    await answer('Toestaan');
    await waitUntil(async () => (await files()).includes('vreemd.txt'), { what: 'allowed' });
    await removeFrames(page);
    await sleep(500);
    assert.deepEqual((await files()).filter((name) => !before.includes(name)), ['vreemd.txt']);
  } finally {
    await first.close();
    await second.close();
  }
});

test('the title bar and the notification page cannot download', async () => {
  const before = await files();
  const bar = await app.bar();
  const views = [bar];
  if ((await app.targets()).some((t) => t.url === PACKAGED_TOAST)) views.push(await app.toast());
  for (const view of views) {
    await view.evaluate(clickScript(`URL.createObjectURL(new Blob(['nee']))`, 'bar.txt'));
    await view.evaluate(clickScript(`'data:text/plain,nee'`, 'bar2.txt'));
  }
  await sleep(1500);
  assert.deepEqual(await files(), before);
  for (const view of views) view.close();
});

test('a foreign frame that downloads and sends the page to the portal takes nothing down', async () => {
  const other = await startDemoPortal({ host: '127.0.0.2' });
  try {
    const frame = `${other.origin}/download-and-leave?to=${encodeURIComponent(setting.portal.dashboard)}`;
    for (let round = 1; round <= 3; round++) {
      // The document that shows the frame is replaced by a new load of the
      // portal page.
      await page.evaluate(`void (window.shown = ${round}, document.body.append(Object.assign(
          document.createElement('iframe'), { src: ${JSON.stringify(frame)} })))`);
      await waitUntil(async () => await page.evaluate(
          `window.shown === undefined && document.readyState === 'complete'`),
      { what: `the portal page loaded again (round ${round})` });
      assert.equal(await page.evaluate('location.href'), setting.portal.dashboard);
    }
    const ended = await Promise.race([app.exited, sleep(1000).then(() => null)]);
    assert.equal(ended, null, `the application ended: ${JSON.stringify(ended)}\n${app.stderr()}`);
  } finally {
    await other.close();
  }
});
