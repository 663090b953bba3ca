#pragma once
// The first touch of every page of memory costs a page fault, and on the virtual machines the practices run on a
// fault is dear. Start-up touches a few megabytes of fresh heap and the code of the program and of the Qt
// libraries for the first time, all on the user-interface thread. PageWarmUp has a helper thread map those pages
// in beforehand, beside the application's set-up, so that the user-interface thread finds them there.
//
// Nothing is read or written: the kernel is only asked to fill in the page tables (on a kernel without that
// request, nothing happens and start-up simply faults the pages in itself).

#include <cstddef>
#include <thread>

namespace quorvel {

class PageWarmUp {
public:
    // Call on the user-interface thread before anything else (a static object of the program built first), after
    // the heap settings (os::keepFreedHeap):
    // heapBytes of heap are reserved on that thread's heap and handed back at once, so that its next
    // allocations come from pages the helper maps in.
    explicit PageWarmUp(std::size_t heapBytes);
    ~PageWarmUp() { wait(); }
    void wait();

    PageWarmUp(const PageWarmUp&) = delete;
    PageWarmUp& operator=(const PageWarmUp&) = delete;

private:
    std::thread thread_;
};

}  // namespace quorvel
