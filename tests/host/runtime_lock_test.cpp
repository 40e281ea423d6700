#include "host/runtime_lock.h"

#include <gtest/gtest.h>

namespace lumera::host {
namespace {

TEST(RuntimeLock, ScriptsCarryTheLockUnlessTheQueryAllowsTheNetwork) {
    const std::string_view lock = runtime_lock_policy;
    const struct {
        std::string_view uri;
        std::string_view type;
        std::string_view expected;
    } cases[] = {
        {"lumera://application/assets/worker-1.js", "text/javascript", lock},
        {"lumera://application/assets/worker-1.js?network=allowed", "text/javascript", ""},
        {"lumera://application/assets/worker-1.js?a=1&network=allowed#x", "text/javascript", ""},
        // Only the exact parameter lifts it; look-alikes keep the lock.
        {"lumera://application/assets/worker-1.js?network=allowedx", "text/javascript", lock},
        {"lumera://application/assets/worker-1.js?xnetwork=allowed", "text/javascript", lock},
        {"lumera://application/assets/worker-1.js#?network=allowed", "text/javascript", lock},
        {"lumera://application/", "text/html", ""},
        {"lumera://application/assets/pyodide.wasm", "application/wasm", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(policy_for(c.uri, c.type), c.expected) << c.uri;
}

}  // namespace
}  // namespace lumera::host
