#include "platform/credential_store.h"

namespace lumera::platform {
namespace {

class UnavailableStore final : public CredentialStore {
public:
    void load(LoadDone done) override { done(std::unexpected("credential store not available")); }
    void save(std::string, SaveDone done) override { done(std::unexpected("credential store not available")); }
};

}  // namespace

std::unique_ptr<CredentialStore> make_credential_store() { return std::make_unique<UnavailableStore>(); }

}  // namespace lumera::platform
