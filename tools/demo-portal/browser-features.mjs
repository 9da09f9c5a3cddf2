// A demo page with what a browser gives a web portal, so a newcomer can try
// each in the desktop application: downloads (a file and one made by script),
// printing, a video in full screen, the microphone and a text area with Dutch
// spelling.

export const browserFeaturesPage = {
  title: 'Browserfuncties',
  body: `
      <div class="card">
        <h2>Downloads</h2>
        <div class="buttons">
          <a id="file-download" href="/download/report.txt">report.txt downloaden</a>
          <button type="button" id="blob-download">Overzicht maken en downloaden</button>
        </div>
      </div>
      <div class="card">
        <h2>Afdrukken</h2>
        <p>Afdrukken kan ook met Ctrl+P; in het dialoogvenster kan de pagina ook als PDF worden bewaard.</p>
        <button type="button" id="print" onclick="window.print()">Deze pagina afdrukken</button>
      </div>
      <div class="card">
        <h2>Video</h2>
        <p>Een video die de pagina zelf tekent; de knop of de knop van de video toont hem op het hele scherm, Esc sluit af.</p>
        <video id="video" controls muted autoplay width="320" height="180"></video>
        <div class="buttons"><button type="button" id="video-fullscreen">Volledig scherm</button></div>
      </div>
      <div class="card">
        <h2>Microfoon</h2>
        <button type="button" id="microphone">Microfoon gebruiken</button>
        <p class="status" id="microphone-status">Nog niet gevraagd.</p>
      </div>
      <div class="card">
        <h2>Tekst</h2>
        <p>Spelfouten krijgen een rode lijn; de rechtermuisknop geeft suggesties.</p>
        <textarea id="notes" lang="nl" spellcheck="true" rows="4" cols="60"></textarea>
      </div>
      <script>
        document.getElementById('blob-download').addEventListener('click', () => {
          const rows = ['order;aantal', '7;2', '42;5'].join('\\n');
          const link = document.createElement('a');
          link.href = URL.createObjectURL(new Blob([rows], { type: 'text/csv' }));
          link.download = 'overzicht.csv';
          link.click();
          setTimeout(() => URL.revokeObjectURL(link.href), 10000);
        });

        // A dot circling on a canvas, captured as the video's stream: no file.
        const canvas = Object.assign(document.createElement('canvas'), { width: 320, height: 180 });
        const context = canvas.getContext('2d');
        const draw = () => {
          context.fillStyle = '#0b4058';
          context.fillRect(0, 0, canvas.width, canvas.height);
          context.fillStyle = '#e95c19';
          const angle = (Date.now() / 1000) % (2 * Math.PI);
          context.beginPath();
          context.arc(160 + 60 * Math.cos(angle), 90 + 60 * Math.sin(angle), 14, 0, 2 * Math.PI);
          context.fill();
          requestAnimationFrame(draw);
        };
        draw();
        const video = document.getElementById('video');
        video.srcObject = canvas.captureStream(30);
        document.getElementById('video-fullscreen').addEventListener('click',
            () => video.requestFullscreen().catch(() => {}));

        const say = (id, text) => { document.getElementById(id).textContent = text; };
        document.getElementById('microphone').addEventListener('click', () => {
          navigator.mediaDevices.getUserMedia({ audio: true }).then(
              (stream) => { stream.getTracks().forEach((t) => t.stop()); say('microphone-status', 'Toegestaan.'); },
              (error) => say('microphone-status', 'Niet toegestaan (' + error.name + ').'));
        });
      </script>`,
};
