'use strict';

// Behaviour of the title bar. The native side drives it through
// window.velunorBar; the page reaches the native side only through the
// host's invoke function, and never waits on window or navigation commands.
(() => {
  // An async wrapper, so that a missing host becomes a rejected call, not a throw.
  const invoke = async (command, args) => window.__VELUNOR_HOST__.invoke(command, args ?? {});
  const ignoreFailure = () => {};

  const titleElement = document.getElementById('title');
  const updateButton = document.getElementById('update');
  const maximizeButton = document.getElementById('maximize');
  const fullscreenButton = document.getElementById('fullscreen');
  const closeButton = document.querySelector('.close');

  const UPDATE_TEXT = 'Bijwerken';
  const UPDATE_BUSY_TEXT = 'Bijwerken…';

  // Case-sensitive on purpose: only our own product prefix and suffix go.
  const LEADING_PRODUCT = /^Velunor\s+-\s+Portaal(?:\s+-\s+)?/;
  const TRAILING_PRODUCT = /\s+-\s+Portaal$/;

  function setTitle(title) {
    const text = title === undefined || title === null ? '' : String(title);
    const shortened = text.replace(LEADING_PRODUCT, '').replace(TRAILING_PRODUCT, '').trim();
    titleElement.textContent = shortened;
    document.title = shortened === '' ? 'Velunor' : `${shortened} · Velunor`;
  }

  function setUpdate(version) {
    if (version === undefined || version === null || version === '') return;
    updateButton.hidden = false;
    updateButton.title = `Versie ${String(version)} installeren; Velunor start opnieuw`;
  }

  function setWindowState(state) {
    const maximized = state?.maximized === true;
    const fullscreen = state?.fullscreen === true;
    const popout = state?.popout === true;
    maximizeButton.classList.toggle('maximized', maximized);
    maximizeButton.title = maximized ? 'Vorige grootte' : 'Maximaliseren';
    fullscreenButton.title = fullscreen ? 'Volledig scherm sluiten' : 'Volledig scherm';
    closeButton.title = popout ? 'Venster sluiten' : 'Sluiten (blijft actief in het systeemvak)';
  }

  function installUpdate() {
    // Disabling first is what turns a quick second press into no second call.
    updateButton.disabled = true;
    updateButton.textContent = UPDATE_BUSY_TEXT;
    // On success the application closes for the installer, so only failure matters.
    invoke('install_update').catch(() => {
      updateButton.disabled = false;
      updateButton.textContent = UPDATE_TEXT;
    });
  }

  document.addEventListener('click', (event) => {
    const button = event.target instanceof Element ? event.target.closest('button') : null;
    if (button === null) return;
    if (button.dataset.nav !== undefined) {
      invoke('portal_nav', { action: button.dataset.nav }).catch(ignoreFailure);
    }
    if (button.dataset.window !== undefined) {
      invoke('window_action', { action: button.dataset.window }).catch(ignoreFailure);
    }
    if (button === updateButton && !updateButton.disabled) installUpdate();
  });

  window.velunorBar = Object.freeze({ setTitle, setUpdate, setWindowState });

  // The script is deferred, so the document is parsed by now.
  setWindowState({ popout: window.__VELUNOR_POPOUT__ });
  invoke('pending_update').then(setUpdate, ignoreFailure);
})();
