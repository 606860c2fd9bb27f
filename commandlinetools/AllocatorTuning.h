#ifndef COMMANDLINETOOLS_ALLOCATORTUNING_H
#define COMMANDLINETOOLS_ALLOCATORTUNING_H

// Keeps the heap's freed blocks with the process. Every block of the filter
// allocates and releases the same work arrays (moments, eigen data, vectors,
// tens of megabytes) on every time step; served from the heap they are
// reused in place, instead of being mapped, faulted in page by page and
// unmapped again each time. No effect on results.
void KeepFreedMemoryInTheHeap();

#endif
