#include "updates/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace velunor::updates {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Result<Bytes> read_regular_file(const std::filesystem::path& path, std::size_t cap) {
  const FileDescriptor file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ELOOP) return make_error(path.string() + " is a symbolic link");
    return make_error("cannot open " + path.string() + ": " + std::strerror(errno));
  }
  struct stat status {};
  if (fstat(file.get(), &status) != 0) {
    return make_error("cannot read " + path.string() + ": " + std::strerror(errno));
  }
  if (!S_ISREG(status.st_mode)) return make_error(path.string() + " is not a regular file");
  const auto too_large = [&] {
    return make_error(path.string() + " is larger than " + std::to_string(cap) + " bytes");
  };
  if (static_cast<std::size_t>(status.st_size) > cap) return too_large();
  // The size may change while it is read; the cap holds for what is read.
  Bytes bytes(static_cast<std::size_t>(status.st_size) + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() > cap) return too_large();
      bytes.resize(std::min(cap + 1, bytes.size() * 2));
    }
    const ssize_t step = read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (step < 0 && errno == EINTR) continue;
    if (step < 0) return make_error("cannot read " + path.string() + ": " + std::strerror(errno));
    if (step == 0) break;
    filled += static_cast<std::size_t>(step);
  }
  if (filled > cap) return too_large();
  bytes.resize(filled);
  return bytes;
}

}  // namespace velunor::updates
