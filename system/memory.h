#pragma once

// Memory the process frees goes back to the system soon after, rather than
// staying with the allocator for the rest of a working day.
void ReturnFreedMemoryPromptly();
