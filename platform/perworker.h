// A step's state that is too large for the stack: one for each thread on
// the host, whose files may convert at once, and a static one on DOS,
// whose stack holds 8 KiB.
// Freestanding.
#pragma once

#ifdef KST_FOR_DOS
#define KST_PER_WORKER
#else
#define KST_PER_WORKER thread_local
#endif
