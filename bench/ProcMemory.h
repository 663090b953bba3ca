#pragma once
// This process's memory as the kernel counts it, for the benchmarks that hold a transfer's footprint to a bound.
#include <fstream>
#include <string>

namespace quorvel::bench {

// A "<field>: <n> kB" line of /proc/self/status (VmHWM, VmRSS ...), in kB, or of another process's status
// (/proc/<pid>/status); -1 when it is not there.
inline long procStatusKb(const char* field, const std::string& statusFile = "/proc/self/status")
{
    std::ifstream in(statusFile);
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

// Starts the peak resident size (VmHWM) anew from the present one.
inline void resetPeak()
{
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}

}  // namespace quorvel::bench
