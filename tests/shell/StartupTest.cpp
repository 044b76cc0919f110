// Start-up of the program with all its resources: the image is found in place and the main
// window runs until the operator leaves it.
#include "app/FirmwareApp.h"
#include "res/FirmwareImage.h"
#include "tests/support/DialogDriver.h"
#include "res/resource.h"

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>

using namespace movaran::test;

namespace {

// The permissions of the mapping of this process that holds the address, e.g. "r--p".
std::string MappingOf(const void* address) {
    const auto where = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, perms;
        fields >> range >> perms;
        const auto dash = range.find('-');
        const auto begin = std::stoull(range.substr(0, dash), nullptr, 16);
        const auto end = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (where >= begin && where < end)
            return perms;
    }
    return "";
}

} // namespace

TEST(Startup, FindsTheImageInReadOnlyMemoryAndRunsTheMainWindow) {
    ASSERT_NE(AfxGetApp(), nullptr);
    BOOL result = TRUE;
    bool imageLoadedBeforeWindow = false;
    const bool opened = WithNextModal([&] { result = AfxGetApp()->InitInstance(); },
                                      [&](QWidget* window) {
                                          imageLoadedBeforeWindow = g_pFirmwareImage != nullptr;
                                          EXPECT_EQ(Caption(window), "QRV508 D8161");
                                          EXPECT_EQ(WindowOf(*AfxGetMainWnd()), window);
                                          PressKey(window, Qt::Key_Escape);
                                      });
    EXPECT_TRUE(opened);
    EXPECT_EQ(result, FALSE);
    EXPECT_TRUE(imageLoadedBeforeWindow);
    EXPECT_EQ(AfxGetMainWnd(), nullptr) << "the main window object is gone";

    // The globals point at the resource itself, not at a copy, in memory nobody can write.
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC found = FindResource(module, MAKEINTRESOURCE(IDR_FIRMWARE), "FIRMWARE");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(g_pFirmwareImage, LockResource(LoadResource(module, found)));
    EXPECT_EQ(g_nFirmwareSize, SizeofResource(module, found));
    EXPECT_EQ(MappingOf(g_pFirmwareImage).substr(0, 2), "r-");
    EXPECT_EQ(MappingOf(g_pFirmwareImage + g_nFirmwareSize - 1).substr(0, 2), "r-");
}

#ifdef MOVARAN_TEST_IMAGE_TOOL
TEST(Startup, DefaultBuildCarriesTheDeterministicTestImage) {
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC found = FindResource(module, MAKEINTRESOURCE(IDR_FIRMWARE), "FIRMWARE");
    ASSERT_NE(found, nullptr);
    const auto* image = static_cast<const char*>(LockResource(LoadResource(module, found)));
    const DWORD size = SizeofResource(module, found);
    ASSERT_EQ(size, 1720313u);

    const std::string firstLine(image, std::strchr(image, '\n'));
    EXPECT_NE(firstLine.find("TEST IMAGE"), std::string::npos) << firstLine;
    EXPECT_NE(firstLine.find("NOT FIRMWARE"), std::string::npos) << firstLine;
    for (char c : firstLine)
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "first line must be plain ASCII";

    // A fresh run of the generator makes the same bytes.
    QTemporaryDir dir;
    const QString again = dir.filePath("again.bin");
    ASSERT_EQ(QProcess::execute(MOVARAN_TEST_IMAGE_TOOL, {again}), 0);
    std::ifstream in(again.toStdString(), std::ios::binary);
    const std::string regenerated((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    ASSERT_EQ(regenerated.size(), size);
    EXPECT_EQ(std::memcmp(regenerated.data(), image, size), 0);

    // The rest is not a pattern: every byte value turns up.
    bool seen[256] = {};
    for (DWORD i = firstLine.size() + 1; i < size; ++i)
        seen[static_cast<unsigned char>(image[i])] = true;
    EXPECT_EQ(std::count(std::begin(seen), std::end(seen), true), 256);
}
#endif
