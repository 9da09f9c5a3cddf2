// The setting every end-to-end file shares: a private desktop and the demo
// portal.

import { startDesktop } from './desktop.mjs';
import { startDemoPortal } from '../../tools/demo-portal/portal.mjs';

export async function startDesktopAndPortal() {
  const desktop = await startDesktop();
  const portal = await startDemoPortal();
  return { desktop, portal };
}

export async function stopDesktopAndPortal({ desktop, portal }) {
  await portal?.close();
  await desktop?.stop();
}
