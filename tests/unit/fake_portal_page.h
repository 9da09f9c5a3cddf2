#pragma once

// The main portal page as the bridge meets it: documents that follow one
// another in the main page view (none comes back: the engine keeps no
// back-forward cache, so a step back in the history loads a new document), each with the identity the host's script
// API gives it. Deliveries the fake host holds are run against the current
// document, as the page's script API would run them.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_handle.h"
#include "fake_host.h"

namespace velunor::testing {

class FakePortalPage {
 public:
  struct Document {
    std::string id;
    bool ready = false;
    std::set<std::uint64_t> raised;
    std::vector<nlohmann::json> received;
  };

  FakePortalPage(FakeHost& host, app::AppHandle app);

  // A new document replaces the current one (a reload, a navigation).
  Document& open_document();
  // The current document calls desktop_ready through the command handler.
  void declare_ready();
  // Runs the first `count` deliveries waiting in the view, in order, each
  // answered at once; all of them when count is left out.
  void run_deliveries(std::size_t count = static_cast<std::size_t>(-1));
  // The renderer goes: deliveries not yet run are lost without an answer,
  // and no document is current until the next one opens.
  void crash();

  // Everything every document received, document after document; and the
  // documents so far.
  std::vector<nlohmann::json> received() const;
  // What every document received since the last take.
  std::vector<nlohmann::json> take_received();
  const std::vector<Document>& documents() const { return documents_; }
  bool has_document() const { return current_ >= 0; }
  // Faults seen while running deliveries: a document raising events before
  // it called desktop_ready, or one sequence twice.
  const std::vector<std::string>& faults() const { return faults_; }

 private:
  FakeHost& host_;
  app::AppHandle app_;
  std::vector<Document> documents_;
  int current_ = -1;
  std::vector<std::string> faults_;
  std::size_t taken_ = 0;
};

}  // namespace velunor::testing
