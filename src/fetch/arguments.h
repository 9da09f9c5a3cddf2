#pragma once

// The download helper's command line, shared by the helper and the updater
// that starts it: every argument is one "--name=value" word.

#include <string_view>

namespace velunor::fetch {

inline constexpr std::string_view kHelperName = "velunor-fetch";

inline constexpr std::string_view kUrl = "--url=";
inline constexpr std::string_view kAccept = "--accept=";
inline constexpr std::string_view kUserAgent = "--user-agent=";
inline constexpr std::string_view kCap = "--cap=";
inline constexpr std::string_view kCaFile = "--ca-file=";
inline constexpr std::string_view kConnectTimeoutMs = "--connect-timeout-ms=";
inline constexpr std::string_view kStallBytesPerSecond = "--stall-bytes-per-second=";
inline constexpr std::string_view kStallSeconds = "--stall-seconds=";
inline constexpr std::string_view kTotalSeconds = "--total-seconds=";

// Exit statuses besides 0 (the body is on standard output).
inline constexpr int kTransferFailed = 1;  // one line on standard error says why
inline constexpr int kBadArguments = 2;

}  // namespace velunor::fetch
