#pragma once
// The system credential store, holding the application's one secret: the OpenAI key.
// Each platform has its own backend (Secret Service on Linux, the Keychain on macOS).

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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

std::unique_ptr<CredentialStore> make_credential_store();

}  // namespace lumera::platform
