#include "system/memory.h"

#include <malloc.h>

namespace {
// Blocks of a megabyte or more (frames, images, large replies) are mapped on
// their own and unmapped when freed; the heap's free top beyond two megabytes
// is given back at once.
constexpr int kOwnMappingFrom = 1024 * 1024;
constexpr int kKeepFreeAtHeapTop = 2 * 1024 * 1024;
}  // namespace

void ReturnFreedMemoryPromptly()
{
    // The engine's browser process allocates through the C library, whose
    // thresholds otherwise rise with the largest block freed so far (up to
    // 32 MiB, keeping twice that free at each heap's top): over a day of page
    // loads the process held tens of megabytes it no longer used. Fixed
    // thresholds end that; they must be set before other threads allocate.
    mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
    mallopt(M_TRIM_THRESHOLD, kKeepFreeAtHeapTop);
}
