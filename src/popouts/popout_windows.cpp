#include "popouts/popout_windows.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "app/phone_links.h"
#include "common/atomic_file.h"
#include "popouts/popout_placement.h"
#include "popouts/popouts_file.h"
#include "shell/portal_address.h"
#include "shell/window_shell.h"

namespace velunor::popouts {
namespace {

constexpr std::string_view kLabelPrefix = "popout-";

std::filesystem::path popouts_file(const host::Host& host) {
  const std::filesystem::path folder = host.data_dir();
  if (folder.empty()) return {};
  return folder / kPopoutsFileName;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream content;
  content << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return std::move(content).str();
}

// What the list says about an open request, decided under the lock.
struct Opening {
  std::optional<std::string> existing;  // a window already showing the path
  std::string label;                    // otherwise the new window's label
};

Opening decide_opening(std::vector<Popout>& records, const std::string& path,
                       const std::set<std::string, std::less<>>& windows) {
  const auto same_path = std::find_if(records.begin(), records.end(),
                                      [&](const Popout& record) { return record.path == path; });
  if (same_path != records.end() && windows.contains(same_path->label)) {
    return {same_path->label, {}};
  }
  for (std::size_t n = 1;; ++n) {
    std::string label = std::string(kLabelPrefix) + std::to_string(n);
    const bool recorded = std::any_of(records.begin(), records.end(),
                                      [&](const Popout& record) { return record.label == label; });
    if (!recorded && !windows.contains(label)) return {std::nullopt, std::move(label)};
  }
}

}  // namespace

bool is_popout_label(std::string_view label) {
  if (!label.starts_with(kLabelPrefix)) return false;
  const std::string_view number = label.substr(kLabelPrefix.size());
  return !number.empty() && number.front() != '0' &&
         std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Status desktop_open_window(app::AppHandle app, const std::string& path) {
  if (auto checked = shell::check_dashboard_path(path); !checked) return checked;
  host::Host& host = app.host;
  // Asking the host which windows exist waits for the event-loop thread, so
  // it is asked before the lock is taken. A window made meanwhile already has
  // its record (records come first); one closed meanwhile costs a gap.
  const auto listed = host.window_labels();
  const std::set<std::string, std::less<>> windows(listed.begin(), listed.end());
  const Opening opening = app.state.popouts.locked([&](std::vector<Popout>& records) {
    Opening decided = decide_opening(records, path, windows);
    if (!decided.existing) {
      records.push_back({decided.label, path});
      save_popouts(host, records);
    }
    return decided;
  });
  if (opening.existing) {
    app::bring_to_front(host, *opening.existing);
    return {};
  }
  if (auto built = shell::build_portal_window(app, opening.label, path); !built) {
    forget_popout(app, opening.label);
    return built;
  }
  place_popout(app, opening.label);
  app::bring_to_front(host, opening.label);
  return {};
}

bool is_remembered(app::AppHandle app, std::string_view label) {
  return app.state.popouts.locked([&](const std::vector<Popout>& records) {
    return std::any_of(records.begin(), records.end(),
                       [&](const Popout& record) { return record.label == label; });
  });
}

void forget_popout(app::AppHandle app, std::string_view label) {
  app.state.popouts.locked([&](std::vector<Popout>& records) {
    const auto removed =
        std::erase_if(records, [&](const Popout& record) { return record.label == label; });
    if (removed > 0) save_popouts(app.host, records);
  });
}

void follow_popout_path(app::AppHandle app, std::string_view label, std::string_view page_view) {
  const auto address = app.host.view_url(page_view);
  if (!address) return;
  const auto parsed = url::parse(*address);
  if (!parsed) return;
  const url::Url::Record& record = parsed->record();
  std::string path = record.path;
  if (record.query) path += "?" + *record.query;
  app.state.popouts.locked([&](std::vector<Popout>& records) {
    const auto found = std::find_if(records.begin(), records.end(),
                                    [&](const Popout& popout) { return popout.label == label; });
    if (found == records.end() || found->path == path) return;
    found->path = std::move(path);
    save_popouts(app.host, records);
  });
}

void save_popouts(const host::Host& host, const std::vector<Popout>& records) {
  const std::filesystem::path file = popouts_file(host);
  if (file.empty()) return;
  // A crash mid-write must leave the old list or the new one, never a torn
  // file: the text goes to a temporary file that then replaces it.
  (void)write_file_atomically(file, format_popouts(records));
}

void load_popouts(app::AppHandle app) {
  std::vector<Popout> records;
  if (const std::filesystem::path file = popouts_file(app.host); !file.empty()) {
    if (auto text = read_whole_file(file)) records = parse_popouts(*text).value_or(records);
  }
  app.state.popouts.locked([&](std::vector<Popout>& list) { list = records; });
  for (const Popout& record : records) {
    // Any other label would be taken by one of the program's own windows
    // ("main", "toast") or break the numbering of new pop-outs.
    if (!is_popout_label(record.label) ||
        !shell::build_portal_window(app, record.label, record.path)) {
      forget_popout(app, record.label);
    }
  }
}

}  // namespace velunor::popouts
