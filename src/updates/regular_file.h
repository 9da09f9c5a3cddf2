#pragma once

// Reading a package file that someone else may have put in place: never
// through a symbolic link in its last part, never blocking on a FIFO or a
// device, and never more than a cap.

#include <cstddef>
#include <filesystem>

#include "common/result.h"
#include "updates/update_record.h"

namespace velunor::updates {

// The bytes of the regular file at `path`; an error when it is a symbolic
// link or no regular file, or larger than `cap` bytes.
Result<Bytes> read_regular_file(const std::filesystem::path& path, std::size_t cap);

}  // namespace velunor::updates
