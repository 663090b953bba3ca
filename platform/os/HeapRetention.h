#pragma once
// How the C library's allocator gives freed memory back to the system.

namespace quorvel::os {

// Keeps freed memory in the program's heap for reuse instead of handing the heap's top back to the system at every
// large free. Each hand-back makes the kernel interrupt every core that one of the program's threads (the embedded
// database engine runs several) has run on, to flush its address caches; a workbook save frees and takes again a
// quarter megabyte for every part it zips, and those flushes cost more than the writing. Up to 64 MB of freed
// memory stays with the program. Called first thing in main, before any thread starts.
void keepFreedHeap();

// Has every thread allocate from the one heap of the program instead of a heap of its own per thread. A thread's
// own heap is mapped, trimmed and guarded at its first allocation, and each of those changes to the address space
// interrupts every other thread of the program the same way; the main program starts half a dozen helper threads
// (and the database engine its own) while its window comes up. Small blocks still come from each thread's own
// cache without a lock. Called before any thread starts.
void shareOneHeap();

}  // namespace quorvel::os
