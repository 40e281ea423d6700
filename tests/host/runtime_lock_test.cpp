/*
 * Tests which content security policy goes with a served file and how the page's own policy is
 * built from a list of remote sources. The first test passes addresses and content types to
 * policy_for and compares the chosen policy. The second feeds usable and unusable sources to
 * document_policy and searches the resulting text for what must and must not appear.
 */
#include "host/runtime_lock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumera::host {
namespace {

TEST(RuntimeLock, ScriptsCarryTheLockUnlessTheQueryAllowsTheNetworkOtherFilesTheDocumentPolicy) {
    const std::string_view lock = runtime_lock_policy;
    // A marker text is enough here, because the test checks that the policy passed in comes back
    // unchanged for files that are not scripts.
    const std::string_view document = "document";
    // The empty expected value means that no policy is applied. In the last script case the
    // parameter follows the # sign, so it belongs to the fragment and not to the query.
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
        {"lumera://application/", "text/html", document},
        {"lumera://application/?network=allowed", "text/html", document},
        {"lumera://application/assets/pyodide.wasm", "application/wasm", document},
    };
    for (const auto& c : cases) EXPECT_EQ(policy_for(c.uri, c.type, document), c.expected) << c.uri;
}

TEST(RuntimeLock, DocumentPolicyAdmitsOnlyTheWritableRemoteSourcesAsPrefixes) {
    // The two local addresses lack a final slash and gain one, since a policy path matches as a
    // prefix when it ends in a slash and exactly otherwise. A semicolon would start a new
    // directive and a comma a new policy, so sources holding them are left out.
    const std::vector<std::string> sources{
        "https://dist.test/full/",   "http://127.0.0.1:8123",
        "http://127.0.0.1:9/mirror", "https://evil.test/; img-src *",
        "https://a.test/x,y",        "https://a.test/\"",
        "ftp://files.test/",         "https://",
        "javascript:alert(1)",
    };
    const std::string policy = document_policy(sources);
    EXPECT_NE(policy.find("connect-src 'self' blob: data: https://dist.test/full/ http://127.0.0.1:8123/ "
                          "http://127.0.0.1:9/mirror/;"),
              std::string::npos)
        << policy;
    // The entry with a trailing space catches a bare scheme without a host, which the accepted
    // https source does not match.
    for (const std::string_view refused : {"evil", "a.test", "ftp:", "javascript", "https:// ", "*"}) {
        EXPECT_EQ(policy.find(refused), std::string::npos) << refused;
    }
    for (const std::string_view directive :
         {"default-src 'none'", "img-src 'self' data: blob:;", "frame-src 'none'", "object-src 'none'",
          "base-uri 'none'", "form-action 'none'", "style-src 'self' 'unsafe-inline';"}) {
        EXPECT_NE(policy.find(directive), std::string::npos) << directive;
    }
}

}  // namespace
}  // namespace lumera::host
