#pragma once

// What both halves of the single-instance guard need of POSIX: errors with
// their errno text, and the address of a local socket by path.

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/result.h"

namespace velunor::host::qt {

inline Error errno_error(const std::string& what) {
  return make_error(what + ": " + std::strerror(errno));
}

// The path's length is checked where the path is made (instance_paths).
inline sockaddr_un local_socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

}  // namespace velunor::host::qt
