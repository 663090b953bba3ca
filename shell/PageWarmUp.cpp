#include "shell/PageWarmUp.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace quorvel {

namespace {

#ifndef MADV_POPULATE_READ
constexpr int MADV_POPULATE_READ = 22;
#endif
#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;
#endif

// The code of the program itself and of the Qt libraries: the rest is either small or already in use by the
// time the program reaches main().
bool codeWorthMapping(const char* path, const char* program)
{
    return std::strcmp(path, program) == 0 || std::strstr(path, "/libQt6") != nullptr;
}

void mapInCode()
{
    char program[4096];
    const ssize_t n = ::readlink("/proc/self/exe", program, sizeof program - 1);
    program[n > 0 ? n : 0] = '\0';
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps) return;
    char line[4096 + 256];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long from = 0, to = 0;
        char perms[5] = {};
        int pathAt = 0;
        if (std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &from, &to, perms, &pathAt) < 3 || pathAt <= 0) continue;
        // Executable and not writable: mapping such pages in for reading never has to be undone by a later
        // write (which would copy the page and flush it from every processor).
        if (perms[0] != 'r' || perms[1] != '-' || perms[2] != 'x') continue;
        char* path = line + pathAt;
        path[std::strcspn(path, "\n")] = '\0';
        if (!codeWorthMapping(path, program)) continue;
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_READ);
    }
    std::fclose(maps);
}

}  // namespace

PageWarmUp::PageWarmUp(std::size_t heapBytes)
{
    // Below the mmap threshold the block comes from the top of this thread's heap and goes back there when it is
    // freed (the trim threshold keeps it); its pages are then the ones the next allocations are carved from.
    void* block = heapBytes ? std::malloc(heapBytes) : nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    // Only a block on the heap proper stays this thread's after the free; one the allocator mapped apart (with
    // other heap settings) is handed back to the system, and its range is left alone.
    const bool reserved = block != nullptr && start + heapBytes <= reinterpret_cast<std::uintptr_t>(::sbrk(0));
    std::free(block);
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t last = (start + heapBytes) & ~(page - 1);
    thread_ = std::thread([reserved, first, last] {
        // Fresh heap first: the user-interface thread allocates from it at once.
        if (reserved && last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
        mapInCode();
    });
}

void PageWarmUp::wait()
{
    if (thread_.joinable()) thread_.join();
}

}  // namespace quorvel
