#pragma once
// Decoding one named string argument of a command call, with the page-visible failure texts.

#include "gateway/secret.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace lumera::host {

// The text of member `key` of `args`; a missing member or one that is not a JSON string
// gives the failure text for the page. `args` that is not an object counts as empty.
std::expected<std::string, std::string> string_argument(const nlohmann::json& args, std::string_view key,
                                                        std::string_view command);

// The same for a member that may be left out: absent gives no value, a wrong type a failure.
std::expected<std::optional<std::string>, std::string> optional_string_argument(const nlohmann::json& args,
                                                                                std::string_view key,
                                                                                std::string_view command);

// Takes member `key` out of `args` into the secret holder, wiping and removing the JSON's
// copy; the failures are string_argument's.
std::expected<gateway::SecretText, std::string> take_secret_argument(nlohmann::json& args,
                                                                     std::string_view key,
                                                                     std::string_view command);

}  // namespace lumera::host
