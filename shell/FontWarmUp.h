#pragma once
// The first text a program draws pays for reading the font configuration and the list of installed fonts. The
// main program has that work done on a helper thread while it builds its application object and registers its
// parts, so that the splash window's first text does not wait for it.
//
// And the main window's menu bar reads the style's small images, whose first read loads every image-format
// plugin to ask it about the file; a third helper loads them beforehand.

#include <thread>

namespace quorvel {

class FontWarmUp {
public:
    // Starts reading the font configuration (before the application object exists).
    FontWarmUp();
    // Waits for the helper threads (call it while the application object still exists).
    void wait();
    ~FontWarmUp() { wait(); }
    // Reads the list of installed fonts into the application's font database (once the application object
    // exists); the first text drawn waits for this instead of doing it again.
    void applicationReady();

    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

private:
    std::thread config_;
    std::thread fonts_;
    std::thread images_;
};

}  // namespace quorvel
