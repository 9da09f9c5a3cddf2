// The demo portal's Browserfuncties page in the real application. Printing
// through the system print dialog: Ctrl+P and the page's print button
// (window.print()) open it, and printing to a PDF file gives a file holding the
// page's heading; without a print server the dialog's only printer is its PDF
// file. The page's generated (blob) download lands in the download folder.
// Spelling: a misspelt Dutch word typed into the text area gets Dutch
// suggestions in the page's own menu, and picking the first puts it in place
// of the word. The dictionary is the one the build converted into
// qtwebengine_dictionaries beside the program; no other is there, so any
// suggestion comes from the Dutch one.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { startDesktopAndPortal, stopDesktopAndPortal } from './fixture.mjs';
import { makeHome, startApp, waitUntil } from './app.mjs';
import { sleep } from '../support/cdp.mjs';

const run = promisify(execFile);

let setting;
let home;
let app;
let page;
let windowId;
let url;

before(async () => {
  setting = await startDesktopAndPortal();
  home = await makeHome();
  url = `${setting.portal.origin}/browser/`;
  app = await startApp(setting.desktop, home, { env: { VELUNOR_PORTAL_URL: url } });
  page = await app.page(url);
  windowId = await app.mainWindow();
});

after(async () => {
  page?.close();
  await app?.kill();
  await home?.remove();
  await stopDesktopAndPortal(setting);
});

const desktop = () => setting.desktop;

async function printDialog() {
  const ids = await waitUntil(() => desktop().xdotool(
      'search', '--onlyvisible', '--name', '^Afdrukken – Velunor$').catch(() => ''),
  { what: 'the print dialog' });
  const id = ids.split('\n')[0];
  await desktop().xdotool('windowactivate', '--sync', id);
  return id;
}

async function pdfText(file) {
  await waitUntil(async () => existsSync(file), { what: `${file} printed` });
  // The file is there before the engine has finished writing it.
  return waitUntil(async () => {
    const { stdout } = await run('pdftotext', [file, '-']);
    return stdout.includes('Browserfuncties') ? stdout : undefined;
  }, { what: 'the heading in the PDF', timeoutMs: 10_000 });
}

// Into the page, where nothing reacts to a click.
async function focusPage() {
  const g = await desktop().geometry(windowId);
  await desktop().xdotool('mousemove', String(g.x + g.width - 60), String(g.y + g.height - 60));
  await desktop().xdotool('click', '1');
}

test('Ctrl+P prints the page to the PDF file typed into the dialog', async () => {
  await focusPage();
  await desktop().xdotool('key', 'ctrl+p');
  await printDialog();
  const file = join(home.path, 'afdruk.pdf');
  // Alt+U: the Dutch dialog's output file field ("&Uitvoerbestand:").
  await desktop().xdotool('key', 'alt+u', 'ctrl+a');
  await desktop().xdotool('type', '--delay', '5', file);
  await desktop().xdotool('key', 'Return');
  const text = await pdfText(file);
  assert.match(text, /Downloads[\s\S]*Afdrukken[\s\S]*Microfoon/);
});

// A real click on one of the page's buttons.
async function clickButton(selector) {
  await page.evaluate(`document.querySelector('${selector}').scrollIntoView({ block: 'center' })`);
  const button = await page.centreOf(selector);
  const g = await desktop().geometry(windowId);
  await desktop().xdotool('mousemove', String(g.x + Math.round(button.x)),
                          String(g.y + 36 + Math.round(button.y)));
  await desktop().xdotool('click', '1');
}

test('the print button asks too; the dialog offers a file named after the page', async () => {
  await clickButton('#print');
  await printDialog();
  await desktop().xdotool('key', 'Return');
  await pdfText(join(home.path, 'Velunor - Portaal - Browserfuncties.pdf'));
});

test("the page's generated download lands in the download folder", async () => {
  await clickButton('#blob-download');
  // No user-dirs.dirs in the private home: the folder is ~/Downloads.
  const file = join(home.path, 'Downloads', 'overzicht.csv');
  await waitUntil(async () => existsSync(file), { what: 'overzicht.csv downloaded' });
  assert.equal(await readFile(file, 'utf8'), 'order;aantal\n7;2\n42;5');
});

const notes = () => page.evaluate(`document.getElementById('notes').value`);

// A point in the text area's first line, in screen pixels.
async function inNotes(x) {
  const box = await page.evaluate(`(() => {
    const notes = document.getElementById('notes');
    notes.scrollIntoView({ block: 'center' });
    const r = notes.getBoundingClientRect();
    return { left: r.left, top: r.top };
  })()`);
  const g = await desktop().geometry(windowId);
  return [String(g.x + Math.round(box.left) + x), String(g.y + 36 + Math.round(box.top) + 10)];
}

test('a misspelt Dutch word gets Dutch suggestions; picking one replaces it', async () => {
  await desktop().xdotool('mousemove', ...(await inNotes(150)));
  await desktop().xdotool('click', '1');
  await desktop().xdotool('type', '--delay', '10', 'vandaaag gaan we fietsen ');
  await waitUntil(async () => (await notes()) === 'vandaaag gaan we fietsen ', { what: 'the text typed' });
  // The engine checks a word once it is ended, out of the page's sight.
  await sleep(1000);
  const windows = (await desktop().visibleWindows(app.pid)).length;
  await desktop().xdotool('mousemove', ...(await inNotes(20)));
  await desktop().xdotool('click', '3');
  await waitUntil(async () => (await desktop().visibleWindows(app.pid)).length > windows,
                  { what: 'the menu' });
  // Its first entry is the first suggestion.
  await desktop().xdotool('key', 'Down', 'Return');
  await waitUntil(async () => (await notes()) === 'vandaag gaan we fietsen ',
                  { what: 'the word replaced', timeoutMs: 5000 });
  assert.equal(await notes(), 'vandaag gaan we fietsen ');
});
