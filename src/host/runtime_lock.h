#pragma once
// The network lock of the Python runtime's worker. A worker takes its Content-Security-Policy
// from its script's response, while scripts of a document ignore a policy on theirs; so every
// script of the app origin carries the lock, and only a worker started from one is bound by it.

#include <span>
#include <string>
#include <string_view>

namespace lumera::host {

// No connection, script, nested worker or other load leaves the app origin: page files, blobs
// and data stay reachable; eval stays for the runtime's own start-up, and dynamic imports of
// other origins are refused with everything else. The runtime's loading goes through the page.
inline constexpr std::string_view runtime_lock_policy =
    "default-src 'none'; script-src 'self' blob: 'unsafe-eval' 'wasm-unsafe-eval'; "
    "connect-src 'self' blob: data:; worker-src 'none'";

// The query that starts the runtime without the lock, when the user allowed code the network.
inline constexpr std::string_view network_allowed_query = "network=allowed";

// The page document's policy: nothing loads from off the origin but what the page fetches for
// the runtime while it loads, under `remote_sources` (addresses, each taken as a path prefix;
// one that cannot be written into a policy is left out). Images only from the origin, data:
// and blob:; no frames, objects, base or form targets.
std::string document_policy(std::span<const std::string> remote_sources);

// The policy for a response to `uri` of the given type: the lock for scripts, unless the
// query asks for the network; the document's policy for every other file.
std::string_view policy_for(std::string_view uri, std::string_view content_type,
                            std::string_view document_policy);

}  // namespace lumera::host
