// Linked into every test program (not into the programs a practice runs, nor the benchmarks): keeps the embedded
// database engine's small anonymous mappings for reuse instead of handing them back to the kernel.
//
// Why: each test works on a fresh database, so every test attaches and detaches a few times, and the engine's
// memory pools map their blocks (64 KB and a little over) one by one with mmap and unmap them all again at the
// detach: about a thousand munmap calls for a handful of tests. On a machine with many cores each munmap of a
// multi-threaded process is a TLB shoot-down sent to every core that ran one of its threads, and with eight test
// programs at once the machine spent most of its time there: the suite ran barely faster at -j8 than at -j4.
//
// How: mmap and munmap defined here take the place of the C library's for the shared libraries of the process
// (the engine calls them through its symbol table; the program exports them, see tests/CMakeLists.txt). Only what
// this layer mapped itself is ever reused: a private, anonymous, read-write mapping at an address of the kernel's
// choosing, of a size up to 1 MB, unmapped whole with the length it was mapped with. Such a region goes to a free
// list of its exact size instead of the kernel; the next request of that size takes it back, filled with zeros as
// a fresh mapping is. Anything else (file mappings, shared or fixed mappings, a partial unmap, sizes of which the
// lists are full) goes straight to the kernel as before. The regions kept never exceed the most the process had
// mapped at once, since a region is mapped anew only when its list is empty.
//
// The C library's own allocator maps through internal calls and never comes here.
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr size_t kLargest = 1u << 20;   // larger mappings are rare and each pays for its own unmap
constexpr int kSizes = 16;               // distinct sizes kept (the engine uses three or four)
constexpr int kPerSize = 4096;           // regions kept per size
constexpr size_t kOwnedSlots = 1u << 15; // open-addressing table of the regions this layer mapped
constexpr size_t kProbes = 64;           // a region that finds no slot this near is simply not kept

// No allocation here: mmap is reached from inside allocators, so all state is static.
std::atomic_flag busy = ATOMIC_FLAG_INIT;

struct Guard {
    Guard() { while (busy.test_and_set(std::memory_order_acquire)) { } }
    ~Guard() { busy.clear(std::memory_order_release); }
};

constexpr uintptr_t kEmpty = 0;
constexpr uintptr_t kGone = 1;
uintptr_t ownedAt[kOwnedSlots];
size_t ownedLength[kOwnedSlots];

size_t slotOf(uintptr_t address)
{
    return static_cast<size_t>(((address >> 12) * 11400714819323198485ull) >> 49) & (kOwnedSlots - 1);
}

bool remember(uintptr_t address, size_t length)
{
    size_t i = slotOf(address);
    for (size_t n = 0; n < kProbes; ++n, i = (i + 1) & (kOwnedSlots - 1)) {
        if (ownedAt[i] == kEmpty || ownedAt[i] == kGone) {
            ownedAt[i] = address;
            ownedLength[i] = length;
            return true;
        }
    }
    return false;
}

// Forgets the region at address (whatever its recorded length) and returns the length recorded, or 0.
size_t forget(uintptr_t address)
{
    size_t i = slotOf(address);
    for (size_t n = 0; n < kProbes; ++n, i = (i + 1) & (kOwnedSlots - 1)) {
        if (ownedAt[i] == kEmpty) return 0;
        if (ownedAt[i] == address) {
            ownedAt[i] = kGone;
            return ownedLength[i];
        }
    }
    return 0;
}

// An unmap that is not of one whole region this layer mapped may still cut into one: such a region is forgotten,
// so that it is never kept as if it were whole. Regions are at most kLargest long, so only starts in the range
// below can overlap.
void forgetOverlapping(uintptr_t at, size_t length)
{
    const uintptr_t first = at > kLargest ? at - kLargest + 4096 : 0;
    for (uintptr_t start = first & ~uintptr_t(4095); start < at + length; start += 4096) {
        size_t i = slotOf(start);
        for (size_t n = 0; n < kProbes; ++n, i = (i + 1) & (kOwnedSlots - 1)) {
            if (ownedAt[i] == kEmpty) break;
            if (ownedAt[i] == start) {
                if (start + ownedLength[i] > at) ownedAt[i] = kGone;
                break;
            }
        }
    }
}

struct FreeList {
    size_t length = 0;
    int count = 0;
    void* regions[kPerSize];
};
FreeList lists[kSizes];

FreeList* listFor(size_t length, bool create)
{
    for (auto& l : lists) {
        if (l.length == length) return &l;
        if (l.length == 0) {
            if (!create) return nullptr;
            l.length = length;
            return &l;
        }
    }
    return nullptr;
}

bool reusable(void* address, size_t length, int protection, int flags, int fd)
{
    return address == nullptr && fd == -1 && length > 0 && length <= kLargest && length % 4096 == 0 &&
           protection == (PROT_READ | PROT_WRITE) && flags == (MAP_PRIVATE | MAP_ANONYMOUS);
}

void* kernelMap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    return reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
}

// A child made by fork() must not start with the lock held by a thread it does not have.
struct ForkSafety {
    ForkSafety()
    {
        pthread_atfork([] { while (busy.test_and_set(std::memory_order_acquire)) { } },
                       [] { busy.clear(std::memory_order_release); },
                       [] { busy.clear(std::memory_order_release); });
    }
} forkSafety;

}  // namespace

extern "C" {

// Lets a test see whether its program carries this layer (the sanitized build does not).
bool quorvelTestsReuseMappings()
{
    return true;
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    if (!reusable(address, length, protection, flags, fd))
        return kernelMap(address, length, protection, flags, fd, offset);
    void* region = nullptr;
    {
        Guard g;
        if (FreeList* l = listFor(length, false); l && l->count > 0) region = l->regions[--l->count];
    }
    if (region) {
        std::memset(region, 0, length);
        return region;
    }
    region = kernelMap(address, length, protection, flags, fd, offset);
    if (region != MAP_FAILED) {
        Guard g;
        remember(reinterpret_cast<uintptr_t>(region), length);
    }
    return region;
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    return mmap(address, length, protection, flags, fd, offset);
}

int munmap(void* address, size_t length)
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    {
        Guard g;
        const size_t recorded = forget(at);
        if (recorded != 0 && recorded == length) {
            if (FreeList* l = listFor(length, true); l && l->count < kPerSize && remember(at, length)) {
                l->regions[l->count++] = address;
                return 0;
            }
        } else if (recorded == 0) {
            forgetOverlapping(at, length);
        }
    }
    return static_cast<int>(syscall(SYS_munmap, address, length));
}

}  // extern "C"
