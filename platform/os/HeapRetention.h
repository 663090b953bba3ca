#pragma once
// How the C library's allocator gives freed memory back to the system.

namespace quorvel::os {

// Keeps freed memory in the program's heap for reuse instead of handing the heap's top back to the system at every
// large free. Each hand-back makes the kernel interrupt every core that one of the program's threads (the embedded
// database engine runs several) has run on, to flush its address caches; a workbook save frees and takes again a
// quarter megabyte for every part it zips, and those flushes cost more than the writing. Up to 64 MB of freed
// memory stays with the program. Called first thing in main, before any thread starts.
void keepFreedHeap();

}  // namespace quorvel::os
