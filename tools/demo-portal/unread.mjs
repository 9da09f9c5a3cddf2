// The unread counter: what the portal tells the desktop for its badge, the
// tray tooltip and the launcher.

export const unreadCard = `
      <div class="card" id="unread">
        <h2>Ongelezen berichten</h2>
        <p>Aantal: <strong id="unread-count">0</strong></p>
        <div class="buttons">
          <button type="button" id="unread-more">+</button>
          <button type="button" id="unread-less">\u2212</button>
          <button type="button" id="unread-none">0</button>
        </div>
      </div>`;

export const unreadScript = `{
  const shown = document.getElementById('unread-count');
  let unread = 0;
  const report = (count) => {
    unread = Math.max(0, count);
    if (shown) shown.textContent = String(unread);
    window.__VELUNOR_HOST__?.invoke('desktop_set_badge', { count: unread }).catch(() => {});
  };
  document.getElementById('unread-more')?.addEventListener('click', () => report(unread + 1));
  document.getElementById('unread-less')?.addEventListener('click', () => report(unread - 1));
  document.getElementById('unread-none')?.addEventListener('click', () => report(0));
}`;
