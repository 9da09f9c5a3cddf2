#include "install_update/package_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>

#include "install_update/run_program.h"
#include "updates/regular_file.h"
#include "updates/release_signature.h"
#include "updates/version.h"

namespace velunor::install_update {
namespace {

constexpr const char* kCopyName = "velunor-portal-update.deb";

Status write_copy(const std::filesystem::path& file, const updates::Bytes& bytes) {
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return make_error("cannot create " + file.string() + ": " + std::strerror(errno));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t step = write(fd, bytes.data() + written, bytes.size() - written);
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) break;
    written += static_cast<std::size_t>(step);
  }
  const bool complete = written == bytes.size() && fsync(fd) == 0;
  if (close(fd) != 0 || !complete) return make_error("cannot write " + file.string());
  return {};
}

// "Name: value" lines, as dpkg-deb prints the fields asked for.
std::map<std::string, std::string, std::less<>> read_fields(std::string_view text) {
  std::map<std::string, std::string, std::less<>> fields;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (const auto colon = line.find(": "); colon != std::string_view::npos) {
      fields.emplace(line.substr(0, colon), line.substr(colon + 2));
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return fields;
}

Status check_control_fields(const InstallSettings& settings, const InstallRequest& request,
                            const std::filesystem::path& copy) {
  auto read = run_program(
      {{"/usr/bin/dpkg-deb", "--field", copy.string(), "Package", "Version", "Architecture"},
       true,
       {}});
  if (!read) return make_error(read.error());
  if (read->exit_status != 0) return make_error("the file is no Debian package");
  const auto fields = read_fields(read->output);
  const auto field = [&fields](std::string_view name) {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
  };
  if (field("Package") != settings.package_name) {
    return make_error("the package is \"" + field("Package") + "\", not " + settings.package_name);
  }
  if (field("Architecture") != settings.architecture) {
    return make_error("the package is for \"" + field("Architecture") + "\", not " +
                      settings.architecture);
  }
  if (field("Version") != request.version) {
    return make_error("the package's version is \"" + field("Version") + "\", not " +
                      request.version);
  }
  return {};
}

Status check_newer_than_installed(const InstallSettings& settings, const updates::Version& offered,
                                  const std::string& offered_text) {
  auto query = run_program({settings.installed_version_command, true, {}});
  if (!query) return make_error(query.error());
  constexpr std::string_view kInstalled = "installed ";
  std::string_view answer = query->output;
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == ' '))
    answer.remove_suffix(1);
  if (query->exit_status != 0 || !answer.starts_with(kInstalled)) {
    return make_error(settings.package_name + " is not installed");
  }
  const std::string_view installed_text = answer.substr(kInstalled.size());
  const auto installed = updates::parse_version(installed_text);
  if (!installed) {
    return make_error("the installed version " + std::string(installed_text) +
                      " is not a semantic version");
  }
  if (updates::compare_versions(offered, *installed) <= 0) {
    return make_error("version " + offered_text + " is not newer than the installed " +
                      std::string(installed_text));
  }
  return {};
}

}  // namespace

Result<CheckedPackage> check_package(const InstallSettings& settings,
                                     const InstallRequest& request) {
  const auto version = updates::parse_version(request.version);
  if (!version) return make_error("the version " + request.version + " is not a semantic version");
  if (std::find(settings.platform_keys.begin(), settings.platform_keys.end(),
                request.platform_key) == settings.platform_keys.end()) {
    return make_error("the platform key " + request.platform_key + " is not this build's");
  }
  // Read once, into this process; whatever happens to the file afterwards,
  // what is checked is what is installed.
  auto bytes = updates::read_regular_file(request.package_file, settings.size_cap);
  if (!bytes) return make_error(bytes.error());
  if (auto signed_release =
          updates::verify_release(*bytes, request.signature, settings.public_key,
                                  {settings.package_name, request.version, request.platform_key});
      !signed_release) {
    return make_error(signed_release.error());
  }
  auto folder = PrivateFolder::make(settings.work_parent);
  if (!folder) return make_error(folder.error());
  CheckedPackage checked{std::move(*folder), {}};
  checked.file = checked.folder.path() / kCopyName;
  if (auto written = write_copy(checked.file, *bytes); !written) return make_error(written.error());
  if (auto fields = check_control_fields(settings, request, checked.file); !fields) {
    return make_error(fields.error());
  }
  if (auto newer = check_newer_than_installed(settings, *version, request.version); !newer) {
    return make_error(newer.error());
  }
  return checked;
}

}  // namespace velunor::install_update
