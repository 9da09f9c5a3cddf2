#pragma once

// Whether a download a page view started may be saved without asking. The
// engine tells neither which frame started it nor whether the user asked for
// it, so the decision rests on what can be known: the download's address
// against the top-level document's, and what the top-level document's own
// input watch saw. A frame of another origin gets no events of the top-level
// document, so a click there never counts for it.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace velunor::host {

// What the top-level document saw lately.
struct TopDocumentInput {
  // Since its last trusted key press, pointer press or touch; none without one.
  std::optional<std::chrono::milliseconds> since_activation;
  // It had a link to exactly the download's address clicked lately.
  bool clicked_download_link = false;
};

// How long an input counts as the user's go-ahead, as the engine's own
// transient activation.
inline constexpr std::chrono::milliseconds kActivationLifetime{5000};

enum class DownloadQuestion {
  none,             // the top-level document's own, right after the user's input
  without_gesture,  // its own address, but no input of the user's came first
  other_origin,     // from another origin than the page's
  unknown_origin,   // an address without an origin (data:) that the page did not click
};

// Whether the top-level document's input can settle the question at all: the
// download's address is of the page's origin or of none.
bool top_document_input_matters(std::string_view download_url, std::string_view page_url);

DownloadQuestion download_question(std::string_view download_url, std::string_view page_url,
                                   const TopDocumentInput& input);

// The Dutch question for a download: who asks (the download's origin, or the
// page's when it asks without a gesture) and the file name, both as plain
// text.
std::string download_question_text(DownloadQuestion question, std::string_view origin,
                                   std::string_view file_name);

}  // namespace velunor::host
