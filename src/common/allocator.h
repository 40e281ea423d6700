#pragma once
// The process's allocator policy, set once by each program's main before any thread starts.

namespace lumera::common {

// A model reply's buffers are megabytes each and live for one command. A fixed threshold keeps
// them mapped on their own and returned to the system when freed; glibc's moving one would
// serve later ones from a heap that does not shrink.
void keep_large_buffers_mapped();

}  // namespace lumera::common
