// Pop-out windows in the demo portal: buttons that open portal pages in a
// window of their own, and the pages they open, with links between them so
// the record of a pop-out follows its page.

export const popoutsCard = `
      <div class="card" id="popouts">
        <h2>Vensters</h2>
        <p>Een pop-out komt op het grootste andere scherm en gaat bij de volgende start weer open, op de pagina die hij het laatst liet zien.</p>
        <div class="buttons">
          <button type="button" data-popout="/dashboard/orders/">Orders: In nieuw venster openen</button>
          <button type="button" data-popout="/dashboard/chat/">Chat: In nieuw venster openen</button>
          <button type="button" data-popout="/dashboard/orders/detail?id=42">Order 42: In nieuw venster openen</button>
        </div>
        <p class="status" id="popout-status">Nog geen venster geopend.</p>
      </div>
      <script>
        for (const button of document.querySelectorAll('[data-popout]')) {
          button.addEventListener('click', async () => {
            const status = document.getElementById('popout-status');
            try {
              await window.__VELUNOR_HOST__.invoke('desktop_open_window', { path: button.dataset.popout });
              status.textContent = 'Geopend: ' + button.dataset.popout;
            } catch (error) {
              status.textContent = 'Niet geopend: ' + error;
            }
          });
        }
      </script>`;

export const popoutPages = {
  '/dashboard/orders/': {
    title: 'Orders',
    body: `
      <div class="card">
        <p>Openstaande orders:</p>
        <ul>
          <li><a id="order-7" href="/dashboard/orders/detail?id=7">Order 7</a></li>
          <li><a id="order-42" href="/dashboard/orders/detail?id=42#regels">Order 42, de regels</a></li>
        </ul>
      </div>`,
  },
  '/dashboard/orders/detail': {
    title: 'Order',
    body: `
      <div class="card">
        <p>Order <strong id="order-id"></strong></p>
        <p id="regels">Regels: 3</p>
        <p><a id="orders-back" href="/dashboard/orders/">Alle orders</a> ·
           <a id="chat-link" href="/dashboard/chat/">Chat</a></p>
      </div>
      <script>
        const id = new URLSearchParams(location.search).get('id') ?? '?';
        document.getElementById('order-id').textContent = id;
        document.title = 'Velunor - Portaal - Order ' + id;
      </script>`,
  },
  '/dashboard/chat/': {
    title: 'Chat',
    body: `
      <div class="card">
        <p>Geen nieuwe berichten.</p>
        <p><a id="orders-from-chat" href="/dashboard/orders/">Orders</a></p>
      </div>`,
  },
};
