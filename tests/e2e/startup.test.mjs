// Start-up without a usable display ends with the program's own message,
// not with the toolkit's abort.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { binDir, makeHome } from './app.mjs';

function start(env) {
  return new Promise((resolve) => {
    const child = spawn(join(binDir, 'velunor-portal'), [],
                        { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    child.once('exit', (code, signal) => resolve({ code, signal, stderr }));
  });
}

// An X display number nobody serves here.
function unusedDisplay() {
  for (let n = 99; ; n++) if (!existsSync(`/tmp/.X11-unix/X${n}`)) return `:${n}`;
}

test('an unreachable display or an unknown platform ends with one fatal line and exit 1', async () => {
  const home = await makeHome();
  try {
    const base = { ...process.env, ...home.env };
    for (const name of ['DISPLAY', 'WAYLAND_DISPLAY', 'QT_QPA_PLATFORM']) delete base[name];
    const display = unusedDisplay();
    const cases = [
      [{ DISPLAY: display }, `Velunor could not start: cannot open the X display "${display}"`],
      [{ DISPLAY: display, QT_QPA_PLATFORM: 'nowhere' }, 'Velunor could not start: the display ' +
       'platform "nowhere" is not available'],
      [{}, 'Velunor could not start: no display'],
    ];
    for (const [env, expected] of cases) {
      const result = await start({ ...base, ...env });
      assert.equal(result.code, 1, JSON.stringify(env));
      const lines = result.stderr.split('\n').filter(Boolean);
      assert.equal(lines.length, 1, result.stderr);
      assert.ok(lines[0].startsWith(expected), lines[0]);
    }
  } finally {
    await home.remove();
  }
});
