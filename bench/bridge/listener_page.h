#pragma once

// The bench's portal page: it counts the dial events of a round, checks that
// event i carries number i, and shows the outcome as its title, which the
// bench hears as a title change. It tells the desktop it listens once loaded.

#include <string_view>

namespace velunor::bench {

inline constexpr std::string_view kReadyTitle = "bench ready";

inline constexpr std::string_view kListenerPage = R"html(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>bench loading</title></head>
<body><p>Bridge bench</p>
<script>
(() => {
  let round = null;
  window.__bridgeBench = {
    start(name, total) {
      round = { name, total, received: 0, inOrder: true, first: 0, last: 0 };
      document.title = 'bench round ' + name;
    },
    report() {
      return round === null ? 'none' : [round.received, round.inOrder].join(' ');
    },
  };
  window.addEventListener('velunor-desktop', (event) => {
    const now = performance.now();
    if (round === null) return;
    if (round.received === 0) round.first = now;
    if (event.detail.number !== String(round.received)) round.inOrder = false;
    round.received += 1;
    if (round.received === round.total) {
      round.last = now;
      document.title = ['bench done', round.name, round.received, round.inOrder,
                        (round.last - round.first).toFixed(3)].join(' ');
    }
  });
  window.__VELUNOR_HOST__.invoke('desktop_ready').then(
      () => { document.title = 'bench ready'; },
      (error) => { document.title = 'bench refused ' + error; });
})();
</script></body></html>
)html";

}  // namespace velunor::bench
