/*
 * Pins glibc malloc's mmap threshold at 128 KiB for the whole process.
 */
#include "common/allocator.h"

#include <malloc.h>

namespace lumera::common {

void keep_large_buffers_mapped() { mallopt(M_MMAP_THRESHOLD, 128 * 1024); }

}  // namespace lumera::common
