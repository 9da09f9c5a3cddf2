'use strict';

// Behaviour of the notification page. The native side adds and removes cards
// through window.velunorToast; the page reports its height, the user's
// actions, the cards it drops by itself and the replies typed so far through
// the host's invoke function and never waits for the answers. From the last
// two the native side knows the cards as they are, to give them back to a
// page loaded again after its renderer died.
(() => {
  // An async wrapper, so that a missing host becomes a rejected call, not a throw.
  const invoke = async (command, args) => window.__VELUNOR_HOST__.invoke(command, args ?? {});
  const ignoreFailure = () => {};
  const send = (command, args) => {
    invoke(command, args).catch(ignoreFailure);
  };

  const SVG_NS = 'http://www.w3.org/2000/svg';
  const MAX_CARDS = 3;
  // Calls have no entry: they stay until the portal says the call is over.
  const HIDE_AFTER_MS = { notice: 10000, whatsapp: 20000 };
  const REPLY_MAX_LENGTH = 4096;
  const CONFIRMATION_MS = 1500;
  const EYEBROW = {
    call: 'Inkomend gesprek',
    whatsapp: 'WhatsApp',
    email: 'E-mail',
    chat: 'Chat',
    order: 'Bestelling',
    request: 'Aanvraag',
    web: 'Melding',
  };
  const ICONS = {
    call: 'M4 2.5h2.5l1.2 3-1.6 1a8 8 0 0 0 3.4 3.4l1-1.6 3 1.2V12a1.5 1.5 0 0 1-1.5 1.5A10 10 0 0 1 2.5 4 1.5 1.5 0 0 1 4 2.5Z',
    whatsapp: 'M2.5 13.5 3.4 11A5.5 5.5 0 1 1 5 12.6Z',
    notice: 'M4 11V7a4 4 0 0 1 8 0v4l1 1.5H3ZM6.5 14h3',
  };

  const stack = document.getElementById('stack');
  const hideTimers = new Map();  // card id -> pending timer

  // Own keys only: a category such as "constructor" must not find Object's members.
  const lookup = (table, key) =>
    (typeof key === 'string' && Object.hasOwn(table, key) ? table[key] : undefined);
  const nonEmpty = (value) => typeof value === 'string' && value !== '';

  const findCard = (id) => [...stack.children].find((card) => card.dataset.id === id);

  function reportHeight() {
    send('toast_resize', { height: stack.childElementCount > 0 ? stack.scrollHeight : 0 });
  }

  function sendAction(record, action, extra) {
    send('toast_action', {
      input: {
        action,
        id: record.id ?? null,
        callId: record.callId ?? null,
        href: record.href ?? null,
        conversationId: record.conversationId ?? null,
        ...extra,
      },
    });
  }

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function button(className, text, onPress) {
    const node = element('button', className, text);
    node.type = 'button';
    node.addEventListener('click', onPress);
    return node;
  }

  // A page's own image for its notification, else the kind's glyph. Only a
  // PNG the native side made itself is drawn.
  function icon(kind, image) {
    if (typeof image === 'string' && image.startsWith('data:image/png;base64,')) {
      const picture = element('img');
      picture.src = image;
      picture.alt = '';
      const box = element('div', 'icon picture');
      box.append(picture);
      return box;
    }
    const svg = document.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('viewBox', '0 0 16 16');
    svg.setAttribute('aria-hidden', 'true');
    const path = document.createElementNS(SVG_NS, 'path');
    path.setAttribute('d', lookup(ICONS, kind) ?? ICONS.notice);
    svg.append(path);
    const box = element('div', 'icon');
    box.append(svg);
    return box;
  }

  function eyebrow(record) {
    if (record.kind === 'call') return nonEmpty(record.line) ? record.line : EYEBROW.call;
    // A page's notification names the site that sent it, as a browser's does.
    if (record.category === 'web' && nonEmpty(record.origin)) {
      return `${EYEBROW.web} van ${record.origin.replace(/^https?:\/\//, '')}`;
    }
    return lookup(EYEBROW, record.category) ?? lookup(EYEBROW, record.kind) ?? 'Velunor';
  }

  function detail(record) {
    if (record.kind === 'call') {
      return nonEmpty(record.number) && record.number !== record.title ? record.number : null;
    }
    return nonEmpty(record.text) ? record.text : null;
  }

  function replyForm(card, record) {
    const form = element('form', 'reply');
    const input = element('input');
    input.type = 'text';
    input.maxLength = REPLY_MAX_LENGTH;
    input.placeholder = 'Antwoord…';
    input.setAttribute('aria-label', 'Antwoord');
    input.autocomplete = 'off';
    const submit = element('button', 'send', 'Stuur');
    submit.type = 'submit';
    form.append(input, submit);

    if (typeof record.draft === 'string') input.value = record.draft;
    // The window only becomes focusable when asked, so ask before the press lands.
    input.addEventListener('pointerdown', () => sendAction(record, 'focus'));
    input.addEventListener('input', () => sendAction(record, 'draft', { text: input.value }));
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      const text = input.value.trim();
      if (text === '') return;
      input.disabled = true;
      submit.disabled = true;
      setStatus(card, 'Versturen…', false);
      sendAction(record, 'reply', { text });
    });
    return form;
  }

  function actions(...buttons) {
    const row = element('div', 'actions');
    row.append(...buttons);
    return row;
  }

  function render(record) {
    const card = element('article', 'card');
    card.dataset.id = record.id;
    card.dataset.kind = record.kind;

    const heading = element('div', 'heading');
    heading.append(element('div', 'eyebrow', eyebrow(record)), element('div', 'title', record.title ?? ''));
    card.append(icon(record.kind, record.icon), heading);

    if (record.kind !== 'call') {
      const dismiss = button('dismiss', '×', () => sendAction(record, 'dismiss'));
      dismiss.title = 'Sluiten';
      dismiss.setAttribute('aria-label', 'Sluiten');
      card.append(dismiss);
    }

    const text = detail(record);
    if (text !== null) card.append(element('div', 'text', text));

    const open = () => button('open', 'Openen', () => sendAction(record, 'open'));
    if (record.kind === 'call') {
      card.append(actions(button('decline', 'Weigeren', () => sendAction(record, 'decline')),
                          button('answer', 'Opnemen', () => sendAction(record, 'answer'))));
    } else if (record.kind === 'whatsapp') {
      card.append(replyForm(card, record), actions(open()));
    } else if (nonEmpty(record.href)) {
      card.append(actions(open()));
    }
    // A page's notification is clicked as a whole, as on the desktop.
    if (record.category === 'web') {
      card.classList.add('clickable');
      card.addEventListener('click', (event) => {
        if (!event.target.closest('button')) sendAction(record, 'open');
      });
    }
    return card;
  }

  function setStatus(card, text, isError) {
    let status = card.querySelector(':scope > .status');
    if (status === null) {
      status = element('div', 'status');
      card.append(status);
    }
    status.textContent = text;
    status.classList.toggle('error', isError);
    reportHeight();
  }

  // The page's own removals (pushed out, timed out, reply confirmed).
  const reportDropped = (id) => send('toast_action', { input: { action: 'removed', id } });

  function drop(id) {
    remove(id);
    reportDropped(id);
  }

  function cancelHide(id) {
    clearTimeout(hideTimers.get(id));
    hideTimers.delete(id);
  }

  function scheduleHide(card, record) {
    cancelHide(record.id);
    const delay = lookup(HIDE_AFTER_MS, record.kind);
    if (delay === undefined) return;
    hideTimers.set(record.id, setTimeout(() => {
      const input = card.querySelector('input');
      const busy = card.matches(':hover') ||
                   (input !== null && (input.value !== '' || document.activeElement === input));
      if (busy) scheduleHide(card, record);
      else drop(record.id);
    }, delay));
  }

  function add(record) {
    const existing = findCard(record.id);
    const card = render(record);
    if (existing !== undefined) {
      existing.replaceWith(card);
    } else {
      const calls = stack.querySelectorAll(':scope > [data-kind="call"]');
      if (record.kind === 'call' || calls.length === 0) stack.prepend(card);
      else calls[calls.length - 1].after(card);
    }
    while (stack.childElementCount > MAX_CARDS) {
      const bottom = stack.lastElementChild;
      cancelHide(bottom.dataset.id);
      bottom.remove();
      reportDropped(bottom.dataset.id);
    }
    // A message pushed out at once below three calls gets no timer.
    if (card.isConnected) scheduleHide(card, record);
    reportHeight();
  }

  function remove(id) {
    cancelHide(id);
    findCard(id)?.remove();
    reportHeight();
  }

  function replyResult(id, ok) {
    const card = findCard(id);
    if (card === undefined) return;
    if (ok === true) {
      setStatus(card, 'Verstuurd', false);
      // Kept under the card's id, so that a replacement or removal in the
      // meantime cancels it like any hide timer.
      cancelHide(id);
      hideTimers.set(id, setTimeout(() => drop(id), CONFIRMATION_MS));
    } else if (ok === false) {
      for (const control of card.querySelectorAll('.reply input, .reply button')) control.disabled = false;
      setStatus(card, 'Niet verstuurd. Probeer het opnieuw of open het gesprek.', true);
    }
  }

  window.velunorToast = Object.freeze({ add, remove, replyResult });
  send('toast_ready');
})();
