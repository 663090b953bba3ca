// Part of the library every test process loads first (LD_PRELOAD, see tests/CMakeLists.txt): the test programs
// and the programs a test starts, among them the database tools (gbak, gfix, isql-fb) and the Firebird server.
// Not part of anything a practice runs.
//
// Why: the engine looks for a usable ICU by asking the dynamic loader for every version it knows of, one bare name
// at a time (libicuuc.so.4, libicuuc.so.4_19, libicuuc.so.419, ... until it meets the one installed): some 470
// loader calls in every gbak, gfix or isql-fb, each mapping and unmapping the loader's cache and failing to open
// the name in every library folder (about 2,000 failed opens). That was two thirds of the time of a small backup,
// and with eight test programs at once each unmap is a TLB shoot-down that stalls the other cores. Our own
// programs answer that search themselves (platform/db/Environment.cpp); the tools the tests start did not.
//
// How: dlopen here stands in front of the C library's. A bare-name request for an ICU library of a version other
// than the one installed (known when the tests were built) fails at once, as the loader's search would have
// failed; every other request, the installed ICU's among them, goes to the loader unchanged. An executable that
// exports a dlopen of its own (ours do) keeps it: the executable comes before this library in the loader's order.
#include <dlfcn.h>
#include <cstring>

#ifndef QUORVEL_INSTALLED_ICU
#error "QUORVEL_INSTALLED_ICU: the installed ICU's major version, e.g. \"72\""
#endif

namespace {

using DlopenFn = void* (*)(const char*, int);

bool isOtherIcu(const char* file)
{
    static const char* const prefixes[] = {"libicuuc.so.", "libicui18n.so."};
    for (const char* prefix : prefixes) {
        const size_t n = std::strlen(prefix);
        if (std::strncmp(file, prefix, n) == 0) return std::strcmp(file + n, QUORVEL_INSTALLED_ICU) != 0;
    }
    return false;
}

}  // namespace

extern "C" void* dlopen(const char* file, int mode) noexcept
{
    static const DlopenFn next = reinterpret_cast<DlopenFn>(::dlsym(RTLD_NEXT, "dlopen"));
    if (file && !std::strchr(file, '/') && isOtherIcu(file)) {
        // The engine reads dlerror() after a failure; a failed symbol look-up sets it without touching the disk.
        (void)::dlsym(RTLD_DEFAULT, file);
        return nullptr;
    }
    return next(file, mode);
}
