// The summary's rewrite seen by a reader at every moment it could look: the program's every
// write() goes through the wrapper below (the test is linked with --wrap=write), which reads the
// file at the summary's path just before and just after each one. Whatever it finds must be a
// whole summary, the one before the rewrite or the one after; written in place, the file would
// be found empty before the first write, every time.
#include "cli/SummaryFile.h"

#include <sys/types.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

extern "C" ssize_t __real_write(int fd, const void* buffer, size_t count);

namespace {

struct Reader {
    std::string path;              // "" while nobody looks
    std::set<std::string> allowed; // what it may find there
    int looks = 0;
    std::vector<std::string> wrong; // what it found instead
    bool looking = false;
};

Reader g_reader;

void Look() {
    if (g_reader.path.empty() || g_reader.looking)
        return;
    g_reader.looking = true;
    std::ifstream in(g_reader.path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ++g_reader.looks;
    if (g_reader.allowed.count(text) == 0)
        g_reader.wrong.push_back(text.substr(0, 40) + "... (" + std::to_string(text.size()) +
                                 " bytes)");
    g_reader.looking = false;
}

} // namespace

extern "C" ssize_t __wrap_write(int fd, const void* buffer, size_t count) {
    Look();
    const ssize_t written = __real_write(fd, buffer, count);
    Look();
    return written;
}

namespace {

// A summary of some size, told apart by its number.
std::string Summary(int number, std::size_t routers) {
    std::string text = "{\"run\": " + std::to_string(number) + ", \"routers\": [";
    for (std::size_t i = 0; i < routers; ++i)
        text += std::string(i == 0 ? "" : ", ") + "{\"address\": \"127.0.0." +
                std::to_string(i % 250) +
                "\", \"outcome\": \"running\", \"bytes\": " + std::to_string(i * 4096) + "}";
    return text + "]}\n";
}

TEST(SummaryRewrite, AReaderNeverFindsItCutOrEmpty) {
    const std::string path = testing::TempDir() + "summary-rewrite.json";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << Summary(0, 3);
    CSummaryFile summary;
    std::string why;
    ASSERT_TRUE(summary.Open(path, "", why)) << why;
    std::string before = Summary(0, 3);
    // Small and large, growing and shrinking, and the last one that is made durable.
    const std::size_t sizes[] = {1, 2000, 40, 20000, 5};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const std::string after = Summary(static_cast<int>(i) + 1, sizes[i]);
        g_reader.allowed = {before, after};
        g_reader.path = path;
        const bool written = summary.Write(after, i + 1 == std::size(sizes), why);
        g_reader.path.clear();
        ASSERT_TRUE(written) << why;
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), after);
        before = after;
    }
    EXPECT_GE(g_reader.looks, 2 * static_cast<int>(std::size(sizes)))
        << "the writes did not pass the reader";
    EXPECT_TRUE(g_reader.wrong.empty())
        << g_reader.wrong.size()
        << " looks found, first: " << (g_reader.wrong.empty() ? "" : g_reader.wrong[0]);
}

} // namespace
