#pragma once

// The main portal page's readiness and the desktop events held for it. One
// per process, reached from the event-loop thread and from task threads.

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

namespace velunor::bridge {

// Events older than this when the page reports ready are dropped; an event
// exactly this old counts as too old.
inline constexpr std::chrono::seconds kPendingEventLifetime{60};

class MainPage {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Takes an emitted event: queues it while the page is not ready, otherwise
  // hands it on for delivery. True when the caller must now deliver (see
  // next_for_delivery).
  bool accept(nlohmann::json event, TimePoint now);
  // The page is ready: hands on the queue, oldest first, minus the events
  // that are too old at `now`. True when the caller must now deliver.
  bool mark_ready(TimePoint now);
  // The page view starts loading another document. The queue is kept.
  void mark_not_ready();
  // A new document has replaced the one that was ready: only its own
  // desktop_ready makes the page ready again.
  void mark_document_replaced();
  // Every load since mark_not_ready ended without replacing the document: a
  // document that was ready still listens. Hands on the queue as mark_ready
  // does; true when the caller must now deliver.
  bool resume_if_unreplaced(TimePoint now);

  // The next event handed on for delivery, in emit order. Only the caller
  // that was told to deliver asks, until it gets nothing; host operations
  // then run outside the lock, and one deliverer at a time keeps the order.
  std::optional<nlohmann::json> next_for_delivery();

  bool ready() const;
  std::size_t pending_count() const;

 private:
  struct PendingEvent {
    TimePoint enqueued;
    nlohmann::json event;
  };

  // Whether the calling thread becomes the deliverer. Needs the lock.
  bool claim_delivery();
  // Needs the lock.
  bool become_ready(TimePoint now);

  mutable std::mutex mutex_;
  bool ready_ = false;
  // The document that was ready when the current loads started is still
  // the one in the view, as far as is known yet.
  bool ready_document_kept_ = false;
  std::deque<PendingEvent> pending_;
  std::deque<nlohmann::json> handed_on_;
  bool delivering_ = false;
};

}  // namespace velunor::bridge
