#pragma once

// The desktop events for the main portal page, kept until a document that
// is listening confirms it has them. One per process, reached from the
// event-loop thread and from task threads.
//
// Readiness is what the documents themselves say: a document names itself
// when it calls desktop_ready, and every delivery names the document it is
// for; the document that runs the delivery raises the events only when it
// is that document, and answers who it is. Load signals only hold events
// back while a load is under way; they never decide which document listens.

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace velunor::bridge {

// Events not yet given to a listening document after this long are
// dropped; an event exactly this old counts as too old.
inline constexpr std::chrono::seconds kPendingEventLifetime{60};

// Events for one document, each with its sequence number (emit order).
struct Delivery {
  std::string document;
  std::vector<std::pair<std::uint64_t, nlohmann::json>> events;
};

class MainPage {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Takes an emitted event and sends it at once when a document listens and
  // no load is under way. True when the caller must now deliver (see
  // next_for_delivery).
  bool accept(nlohmann::json event, TimePoint now);
  // `document` called desktop_ready: it gets every unconfirmed event it has
  // not been sent yet, oldest first, minus those too old at `now`.
  bool mark_ready(const std::string& document, TimePoint now);
  // A load starts in the main page view: new events wait. Answers the
  // hold's number, for release_hold.
  std::uint64_t hold();
  // The loads ended: events go to the listening document again, which
  // confirms whether it is still there.
  bool release(TimePoint now);
  // Ends the hold numbered `hold` if it still holds: a load whose end is
  // never reported must not keep events from a listening document.
  bool release_hold(std::uint64_t hold, TimePoint now);
  // The document `answering` ran `delivery` (nothing: the delivery reached
  // no document that could answer). The named document confirms its events;
  // another one that once called desktop_ready is listening now instead.
  bool answered(const Delivery& delivery, const std::optional<std::string>& answering,
                TimePoint now);

  // The next delivery to run, in order. Only the caller that was told to
  // deliver asks, until it gets nothing; host operations then run outside
  // the lock, and one deliverer at a time keeps the order.
  std::optional<Delivery> next_for_delivery();

  // A document listens and no load holds events back.
  bool ready() const;
  // Events no document has confirmed yet.
  std::size_t pending_count() const;

 private:
  struct PendingEvent {
    std::uint64_t sequence = 0;
    TimePoint enqueued;
    nlohmann::json event;
    std::string sent_to;  // the document it was last sent to, if any
  };

  // Each needs the lock.
  void remember_ready(const std::string& document);
  bool was_ready(const std::string& document) const;
  bool send_unsent(TimePoint now);
  void drop_expired(TimePoint now);
  bool claim_delivery();

  mutable std::mutex mutex_;
  std::uint64_t next_sequence_ = 1;
  std::deque<PendingEvent> pending_;
  // The document believed to listen now; empty when none is known.
  std::string listening_;
  // Documents that called desktop_ready, newest last: an answer from one of
  // them means it is in the view and listening, whatever was believed.
  std::deque<std::string> ready_documents_;
  bool held_ = false;
  std::uint64_t holds_ = 0;
  std::deque<Delivery> outbox_;
  bool delivering_ = false;
};

}  // namespace velunor::bridge
