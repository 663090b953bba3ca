// The test programs keep the database engine's small anonymous mappings for reuse (tests/support/ReusedMappings.cpp).
// What that layer must never do: hand out memory that is not zero like a fresh mapping, hand a file's pages out
// as anonymous memory, or keep a region that was partly unmapped.
#include <gtest/gtest.h>

#include <QTemporaryFile>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

extern "C" bool quorvelTestsReuseMappings() __attribute__((weak));

namespace {

constexpr size_t k64 = 64 * 1024;

void* anonymous(size_t length)
{
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(p, MAP_FAILED);
    return p;
}

bool allZero(const void* p, size_t length)
{
    const auto* b = static_cast<const unsigned char*>(p);
    return std::all_of(b, b + length, [](unsigned char c) { return c == 0; });
}

class ReusedMappings : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!quorvelTestsReuseMappings) GTEST_SKIP() << "this build keeps the C library's own mmap";
    }
};

TEST_F(ReusedMappings, AReusedRegionComesBackWholeAndZeroed)
{
    for (size_t length : {k64, k64 + 4096, size_t(512 * 1024)}) {
        void* first = anonymous(length);
        std::memset(first, 0xAB, length);
        ASSERT_EQ(munmap(first, length), 0);
        void* again = anonymous(length);
        EXPECT_EQ(again, first) << length << " bytes: the region was not kept";
        EXPECT_TRUE(allZero(again, length)) << length << " bytes";
        std::memset(again, 0xCD, length);  // every page still mapped and writable
        ASSERT_EQ(munmap(again, length), 0);
    }
}

TEST_F(ReusedMappings, AFilesPagesAreNeverHandedOutAsAnonymousMemory)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    const QByteArray content(k64, 'x');
    ASSERT_EQ(file.write(content), qint64(k64));
    ASSERT_TRUE(file.flush());

    for (int flags : {MAP_SHARED, MAP_PRIVATE}) {
        void* mapped = mmap(nullptr, k64, PROT_READ | PROT_WRITE, flags, file.handle(), 0);
        ASSERT_NE(mapped, MAP_FAILED);
        ASSERT_EQ(munmap(mapped, k64), 0);
        // Many anonymous requests of the same size, written all over: none of them may be the file's pages.
        void* taken[8];
        for (auto& t : taken) {
            t = anonymous(k64);
            std::memset(t, 0, k64);
        }
        for (auto& t : taken) ASSERT_EQ(munmap(t, k64), 0);
    }
    file.seek(0);
    EXPECT_EQ(file.readAll(), content);
}

TEST_F(ReusedMappings, APartlyUnmappedRegionIsNotKept)
{
    const size_t length = 2 * k64;
    // A piece cut out first (its end, its start, one page inside), then the whole range unmapped with the length
    // it was mapped with: the region has a hole and must not come back as a whole one.
    for (size_t cutAt : {k64, size_t(0), size_t(4096 * 3)}) {
        char* p = static_cast<char*>(anonymous(length));
        ASSERT_EQ(munmap(p + cutAt, cutAt == 4096 * 3 ? 4096 : k64), 0);
        ASSERT_EQ(munmap(p, length), 0);
        char* next = static_cast<char*>(anonymous(length));
        std::memset(next, 0x11, length);  // a kept region with a hole would fault here
        EXPECT_TRUE(std::all_of(next, next + length, [](char c) { return c == 0x11; }));
        ASSERT_EQ(munmap(next, length), 0);
    }
}

}  // namespace
