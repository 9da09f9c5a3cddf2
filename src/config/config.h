#pragma once

// The configuration compiled into the executable: identity, the packaged
// pages and their security policy, the portal hosts and the updater settings.
// Nothing here is read from disk or changed at run time.

#include <array>
#include <string_view>

namespace velunor::config {

inline constexpr std::string_view kProductName = "Velunor Portaal";
// The build's version (VELUNOR_VERSION at configure time), defined in a
// generated file of its own so that a build of another version recompiles
// only that file.
extern const std::string_view kVersion;
inline constexpr std::string_view kIdentifier = "com.velunor.portal";

// Package information kept beside the configuration.
inline constexpr std::string_view kPackageName = "velunor-desktop";
inline constexpr std::string_view kPackageDescription = "Velunor portal for Linux";

inline constexpr std::string_view kProductionPortalHost = "portaal.velunor.nl";
inline constexpr std::string_view kSecondPortalHost = "portaal.velunor.be";
// Where a portal runs on this computer: in development, and the demo portal.
// Pages there are the portal's only while the portal address is there too;
// otherwise they are any local user's.
inline constexpr std::array<std::string_view, 2> kLoopbackPortalHosts = {"localhost", "127.0.0.1"};

constexpr bool is_loopback_portal_host(std::string_view host) {
  for (std::string_view loopback : kLoopbackPortalHosts) {
    if (host == loopback) return true;
  }
  return false;
}

// Sent with every packaged HTML page. The host's own injected scripts are not
// subject to the page's policy, so no script hashes are added to it.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; script-src "
    "'self'";

// The only paths served from the packaged-content address.
inline constexpr std::array<std::string_view, 7> kPackagedPaths = {
    "/index.html", "/bar.js", "/bar.css", "/logo.svg", "/toast.html", "/toast.js", "/toast.css",
};

// Scheme and host under which the packaged pages are served.
inline constexpr std::string_view kPackagedScheme = "velunor";
inline constexpr std::string_view kPackagedHost = "localhost";

// Updater settings.
// The Debian package that updates replace; a release's signature names it
// (see updates/release_signature.h).
inline constexpr std::string_view kDebianPackage = "velunor-portal";
// The only architecture the installer helper installs.
inline constexpr std::string_view kDebianArchitecture = "amd64";
// The installer helper, root-owned; the system's authorisation policy lets an
// active local user run it without a password, since it installs nothing but
// a newer, signed build of this package.
inline constexpr std::string_view kInstallHelper = "/usr/libexec/velunor-portal/install-update";
inline constexpr std::string_view kUpdateEndpoint =
    "https://updates.velunor.nl/linux/latest.json";
// The manifest's platform keys for this build, the package kind first.
inline constexpr std::array<std::string_view, 2> kUpdatePlatformKeys = {"linux-x86_64-deb",
                                                                         "linux-x86_64"};
// Base64 of the minisign public-key file (two lines) that release signatures
// are checked against. The secret key is kept by the release manager, never
// in this repository.
inline constexpr std::string_view kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQzBERUI3MkY5MTk5RjhFMQpSV1Ro"
    "K0ptUkw3ZmV3Qm9zZngzUTdpWlNwSkNRWnVpbjFSb1l4ZGl1Qktoc3EzWTUvekU3cEo0bQo=";

}  // namespace velunor::config
