#include "host/download_decision.h"

#include "host/address_origin.h"

namespace velunor::host {

bool top_document_input_matters(std::string_view download_url, std::string_view page_url) {
  const auto download_origin = origin_of(download_url);
  return !download_origin || download_origin == origin_of(page_url);
}

DownloadQuestion download_question(std::string_view download_url, std::string_view page_url,
                                   const TopDocumentInput& input) {
  const auto download_origin = origin_of(download_url);
  const auto page_origin = origin_of(page_url);
  if (download_origin && download_origin != page_origin) return DownloadQuestion::other_origin;
  // Without an origin of its own only a link the page itself clicked ties
  // the address to the page.
  if (!download_origin && !input.clicked_download_link) return DownloadQuestion::unknown_origin;
  if (!page_origin) return DownloadQuestion::unknown_origin;
  const bool gesture = input.since_activation && *input.since_activation < kActivationLifetime;
  return gesture ? DownloadQuestion::none : DownloadQuestion::without_gesture;
}

std::string download_question_text(DownloadQuestion question, std::string_view origin,
                                   std::string_view file_name) {
  std::string text;
  switch (question) {
    case DownloadQuestion::none:
      return {};
    case DownloadQuestion::without_gesture:
      text = std::string(origin) +
             " wil een bestand op deze computer opslaan, zonder dat u ergens op hebt geklikt:";
      break;
    case DownloadQuestion::other_origin:
      text = "Een ander deel van deze pagina, van " + std::string(origin) +
             ", wil een bestand op deze computer opslaan:";
      break;
    case DownloadQuestion::unknown_origin:
      text =
          "Een deel van deze pagina, van onbekende herkomst, wil een bestand op deze computer "
          "opslaan:";
      break;
  }
  text += "\n\n";
  text += file_name;
  text += "\n\nSta dit alleen toe als u dit bestand verwacht.";
  return text;
}

}  // namespace velunor::host
