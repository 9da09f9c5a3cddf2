#pragma once

// The user's home folder and the XDG base folders below it. A start without
// HOME (a service, `env -i`, some launchers) takes the account's home from
// the password database: never a folder that other users share.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace velunor::host {

// A variable of the environment, nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;
// The home folder of the account in the password database.
using AccountHomeLookup = std::function<std::optional<std::string>()>;

// HOME when it is an absolute path, else the account's home when that is;
// an error when neither is.
Result<std::filesystem::path> home_folder(const EnvironmentLookup& environment,
                                          const AccountHomeLookup& account_home);

// The XDG base folder in `variable` when that is an absolute path (a
// relative one counts as unset), else `below_home` in the home folder.
Result<std::filesystem::path> xdg_base_folder(std::string_view variable,
                                              std::string_view below_home,
                                              const EnvironmentLookup& environment,
                                              const AccountHomeLookup& account_home);

// The same for this process: its environment and the password database's
// entry of its effective user.
std::optional<std::string> process_environment(std::string_view name);
std::optional<std::string> password_database_home();
Result<std::filesystem::path> home_folder();
Result<std::filesystem::path> xdg_base_folder(std::string_view variable,
                                              std::string_view below_home);

// Sets HOME to the home folder when the environment has no usable one, so
// that the toolkit, the web engine and the programs started from here keep
// their files there too; an error when there is no home folder at all. Call
// before any other thread starts.
Status export_home_folder();

}  // namespace velunor::host
