#pragma once

// The names downloads are saved under: the page's suggestion made safe to put
// in a folder and to show, and short enough for the file system, and a free
// one beside the files already there.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace velunor::host {

// A file name safe to save and show: only the last part of a path, no
// control or bidirectional formatting characters, no hidden name, at most
// `max_bytes` bytes of UTF-8, cut between characters and keeping a short
// extension; "download" when nothing is left.
std::string download_file_name(std::string_view suggested, std::size_t max_bytes);

// `name`, else "stem (1).ext", "stem (2).ext", … with the stem shortened to
// stay within `max_bytes`: the first that `taken` refuses. `name` is one
// download_file_name gave.
std::string first_free_name(const std::string& name, std::size_t max_bytes,
                            const std::function<bool(const std::string&)>& taken);

}  // namespace velunor::host
