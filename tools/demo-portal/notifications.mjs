// The dashboard's "Meldingen" card: buttons that report calls and notices to
// the desktop, so every kind of notification card can be seen, and the
// portal's side of the card actions that come back as desktop events.

export const notificationsCard = `
      <div class="card" id="notifications">
        <h2>Meldingen</h2>
        <p id="notify-host">Meldingen verschijnen alleen als dit venster niet op de voorgrond staat.</p>
        <div class="buttons">
          <button type="button" id="notify-call">Inkomend gesprek (over 5 s)</button>
          <button type="button" id="notify-call-end">Gesprek beëindigen</button>
        </div>
        <p class="status" id="notify-call-status">Geen gesprek.</p>
        <div class="buttons">
          <button type="button" id="notify-order">Bestelling (met link)</button>
          <button type="button" id="notify-order-update">Laatste bestelling bijwerken</button>
          <button type="button" id="notify-email">E-mail (zonder link)</button>
          <button type="button" id="notify-whatsapp">WhatsApp-bericht</button>
        </div>
        <p><label><input type="checkbox" id="notify-delayed"> Meldingen ook pas na 5 s versturen</label></p>
        <p>Tip: een WhatsApp-antwoord met „fout” erin mislukt expres.</p>
        <ol id="notify-log"></ol>
      </div>`;

// Runs on every portal page: the desktop sends its events to whichever page
// the main window shows, and a reply must not stay at "Versturen…" just
// because the user left the dashboard. The buttons exist only on the dashboard.
export const notificationsScript = `
{
  const CALL_DELAY_S = 5;
  const RING_S = 30;
  const REPLY_DELAY_MS = 600;
  const host = window.__VELUNOR_HOST__;
  const byId = (id) => document.getElementById(id);
  const log = byId('notify-log');
  // What the panel asked of the desktop, for tests.
  window.__notifySent = [];

  function note(text) {
    if (!log) return;
    const item = document.createElement('li');
    item.textContent = new Date().toLocaleTimeString('nl-NL') + '  ' + text;
    log.append(item);
  }

  function send(command, args) {
    window.__notifySent.push({ command, args });
    if (!host) return Promise.resolve();
    return host.invoke(command, args).catch((error) => note(command + ' mislukt: ' + error));
  }

  // Fresh per press and per page load, so a new card never replaces an old one.
  let counter = 0;
  const freshId = (prefix) => prefix + '-' + Date.now().toString(36) + '-' + (++counter);

  // --- calls -----------------------------------------------------------------
  const calls = new Map();  // callId -> { callId, ringing, timer }
  let latestCall = null;
  const callStatus = byId('notify-call-status');

  function showStatus(call, text) {
    if (call === latestCall && callStatus) callStatus.textContent = text;
  }

  // Shows "label(seconds left)" once a second, then runs done.
  function countdown(call, seconds, label, done) {
    clearTimeout(call.timer);
    let left = seconds;
    const step = () => {
      if (left === 0) return done();
      showStatus(call, label(left));
      left -= 1;
      call.timer = setTimeout(step, 1000);
    };
    step();
  }

  function finishCall(call, state, text) {
    clearTimeout(call.timer);
    calls.delete(call.callId);
    // A call the desktop never heard of needs no report.
    if (call.ringing) send('desktop_call', { call: { callId: call.callId, state } });
    showStatus(call, text);
    note(text + ' (' + call.callId + ')');
  }

  function startCall() {
    const call = { callId: freshId('demo-call'), ringing: false, timer: 0 };
    calls.set(call.callId, call);
    latestCall = call;
    note('Gesprek ' + call.callId + ' komt over ' + CALL_DELAY_S + ' s binnen.');
    countdown(call, CALL_DELAY_S, (s) => 'Gesprek komt binnen over ' + s + ' s…', () => {
      call.ringing = true;
      send('desktop_call', { call: {
        callId: call.callId, state: 'ringing', fromNumber: '+31 20 555 0142',
        callerName: 'Anna de Vries', lineLabel: 'Verkoop' } });
      note('Gesprek ' + call.callId + ' gaat over.');
      countdown(call, RING_S,
                (s) => 'Gaat over; opgehangen over ' + s + ' s, tenzij opgenomen of geweigerd.',
                () => finishCall(call, 'ended', 'Niet opgenomen, beëindigd.'));
    });
  }

  function endAllCalls() {
    if (calls.size === 0) note('Er loopt geen gesprek.');
    for (const call of [...calls.values()]) finishCall(call, 'ended', 'Gesprek beëindigd.');
  }

  // --- notices ---------------------------------------------------------------
  let orderNumber = 1041;
  let lastOrder = null;

  const notices = {
    'notify-order': () => {
      orderNumber += 1;
      lastOrder = { id: freshId('demo-order'), category: 'order',
                    title: 'Nieuwe bestelling #' + orderNumber,
                    text: 'Bakkerij Smit bestelt 12 dozen koffiebekers.', href: '/orders/' };
      return lastOrder;
    },
    // Same id on purpose: the card is replaced in place.
    'notify-order-update': () => lastOrder && { ...lastOrder,
        text: 'Bijgewerkt om ' + new Date().toLocaleTimeString('nl-NL') + ': nu 15 dozen.' },
    'notify-email': () => ({ id: freshId('demo-email'), category: 'email',
                             title: 'Mail van Jeroen Bakker',
                             text: 'Kunt u de offerte van vorige week nog eens sturen?' }),
    'notify-whatsapp': () => ({ id: freshId('demo-wa'), category: 'whatsapp',
                                title: 'Sanne Jansen', text: 'Is mijn pakket al onderweg?',
                                whatsappConversationId: 'wa-31612345678' }),
  };

  function sendNotice(make) {
    const notice = make();
    if (!notice) return note('Nog geen bestelling om bij te werken.');
    const go = () => {
      send('desktop_notify', { notice });
      note('Melding verstuurd: ' + notice.title + ' (' + notice.id + ')');
    };
    if (!byId('notify-delayed')?.checked) return go();
    note('Melding "' + notice.title + '" volgt over ' + CALL_DELAY_S + ' s.');
    setTimeout(go, CALL_DELAY_S * 1000);
  }

  if (!host && byId('notify-host')) {
    byId('notify-host').textContent =
      'Deze pagina draait niet in Velunor Portaal, dus meldingen kunnen hier niet getoond worden.';
  }
  byId('notify-call')?.addEventListener('click', () => startCall());
  byId('notify-call-end')?.addEventListener('click', () => endAllCalls());
  for (const [id, make] of Object.entries(notices)) {
    byId(id)?.addEventListener('click', () => sendNotice(make));
  }

  // --- desktop events --------------------------------------------------------
  // Only portal pages: a card's link must not take the main window elsewhere.
  function portalUrl(href) {
    if (typeof href !== 'string' || href === '') return null;
    try {
      const url = new URL(href, location.href);
      return url.origin === location.origin ? url : null;
    } catch {
      return null;
    }
  }

  const handlers = {
    'call-answer': ({ callId }) => {
      const call = calls.get(callId);
      if (call) finishCall(call, 'answered', 'Opgenomen.');
      else note('Opgenomen: onbekend gesprek ' + callId);
    },
    'call-decline': ({ callId }) => {
      const call = calls.get(callId);
      if (call) finishCall(call, 'declined', 'Geweigerd.');
      else note('Geweigerd: onbekend gesprek ' + callId);
    },
    'whatsapp-reply': ({ id, conversationId, text }) => {
      const ok = !/fout/i.test(String(text));
      note('Antwoord aan ' + conversationId + ': "' + text + '" → ' +
           (ok ? 'verstuurd' : 'mislukt'));
      setTimeout(() => send('desktop_reply_result', { id, ok }), REPLY_DELAY_MS);
    },
    open: ({ href, id }) => {
      const url = portalUrl(href);
      note('Openen ' + href + ' (' + id + ')' + (url ? '' : ': geen portaalpagina, genegeerd'));
      if (url) location.assign(url.href);
    },
  };

  window.addEventListener('velunor-desktop', (event) => {
    const detail = event.detail;
    handlers[detail?.type]?.(detail);
  });
}
`;
