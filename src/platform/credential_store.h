#pragma once
// The system credential store, holding the application's secrets: the OpenAI key and the key
// of an OpenAI-compatible server, each under its own entry.
// Each platform has its own backend (Secret Service on Linux, the Keychain on macOS).

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumera::platform {

class CredentialStore {
public:
    // The stored key, or nullopt when there is none; a failure text otherwise.
    using LoadDone = std::function<void(std::expected<std::optional<std::string>, std::string>)>;
    using SaveDone = std::function<void(std::expected<void, std::string>)>;

    virtual ~CredentialStore() = default;

    // Both return at once and call `done` exactly once, on the main thread, never inline.
    virtual void load(LoadDone done) = 0;
    // Saving an empty key removes the entry.
    virtual void save(std::string key, SaveDone done) = 0;
};

// Which secret a store holds: its account attribute and the label the keyring shows.
struct CredentialEntry {
    std::string_view account;
    std::string_view label;
};
inline constexpr CredentialEntry openai_key_entry{"openai-api-key", "Lumera OpenAI API key"};
inline constexpr CredentialEntry server_key_entry{"compatible-server-api-key",
                                                  "Lumera OpenAI-compatible server API key"};

std::unique_ptr<CredentialStore> make_credential_store(CredentialEntry entry = openai_key_entry);

}  // namespace lumera::platform
