#pragma once
// The Secret Service backend of the credential store, with its time-out open to tests.

#include <chrono>
#include <memory>

#include "platform/credential_store.h"

namespace lumera::platform {

// A lookup can hang for ever when a display is set but no session bus runs,
// so every operation gives up after `timeout` and answers "credential store: timed out".
std::unique_ptr<CredentialStore> make_secret_store(std::chrono::milliseconds timeout,
                                                   CredentialEntry entry = openai_key_entry);

}  // namespace lumera::platform
