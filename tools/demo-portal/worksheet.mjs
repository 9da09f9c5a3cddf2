// A demo page for what the desktop gives a page beyond the engine: find in
// page (Ctrl+F; "tulpenbol" occurs three times), the page's own dialogs,
// a draft that asks before it is left unsaved, Qt's file chooser, and the
// languages the page is asked for.

export const worksheetPage = {
  title: 'Werkblad',
  body: `
      <div class="card">
        <h2>Zoeken</h2>
        <p id="find-text">Zoek met Ctrl+F naar tulpenbol: de eerste tulpenbol staat hier, en de
          laatste tulpenbol ook. F3 gaat naar de volgende, Esc sluit de zoekbalk.</p>
      </div>
      <div class="card">
        <h2>Dialoogvensters</h2>
        <div class="buttons">
          <button type="button" id="alert">Melding tonen</button>
          <button type="button" id="confirm">Bevestiging vragen</button>
          <button type="button" id="prompt">Naam vragen</button>
        </div>
        <p class="status" id="dialog-status">Nog niets gevraagd.</p>
      </div>
      <div class="card">
        <h2>Concept</h2>
        <p>Wie hier iets typt, krijgt bij afsluiten of weggaan eerst de vraag of de pagina verlaten mag worden.</p>
        <textarea id="draft" rows="3" cols="60"></textarea>
      </div>
      <div class="card">
        <h2>Bestand en taal</h2>
        <input type="file" id="file-choice">
        <p>Gevraagde talen: <code id="languages"></code></p>
      </div>
      <script>
        const say = (text) => { document.getElementById('dialog-status').textContent = text; };
        document.getElementById('alert').addEventListener('click', () => {
          alert('Dit is een melding van het portaal.');
          say('Melding gezien.');
        });
        document.getElementById('confirm').addEventListener('click', () => {
          say(confirm('Order 42 verwijderen?') ? 'Bevestigd.' : 'Geannuleerd.');
        });
        document.getElementById('prompt').addEventListener('click', () => {
          const name = prompt('Hoe heet u?', 'Jansen');
          say(name === null ? 'Geannuleerd.' : 'Naam: ' + name);
        });
        const draft = document.getElementById('draft');
        window.addEventListener('beforeunload', (event) => {
          if (draft.value === '') return;
          event.preventDefault();
          event.returnValue = '';
        });
        document.getElementById('languages').textContent = navigator.languages.join(', ');
      </script>`,
};
