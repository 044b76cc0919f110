// What the status line says about the embedded image when the program starts: its size and
// the start of its SHA-256, and in a default build, in the warning colour, that it is the
// test image and not firmware.
#include "app/FirmwareApp.h"
#include "res/FirmwareIdentity.h"
#include "res/FirmwareImage.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/StatusTrace.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

using namespace movaran::test;

namespace {

std::string Grouped(unsigned long long value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

} // namespace

TEST(StartupStatus, NamesTheEmbeddedImageBySizeAndHash) {
    StatusShot shown;
    const bool opened = WithNextModal([&] { AfxGetApp()->InitInstance(); },
                                      [&](QWidget* window) {
                                          shown = StatusOf(window);
                                          PressKey(window, Qt::Key_Escape);
                                      });
    ASSERT_TRUE(opened);
    ASSERT_NE(g_pFirmwareImage, nullptr);
    const QByteArray hash = QCryptographicHash::hash(
        QByteArrayView(g_pFirmwareImage, static_cast<qsizetype>(g_nFirmwareSize)),
        QCryptographicHash::Sha256);
    const std::string facts =
        Grouped(g_nFirmwareSize) + " bytes, SHA-256 " + hash.toHex().left(12).toStdString();
#ifdef MOVARAN_TEST_IMAGE_TOOL
    // A default build.
    EXPECT_EQ(shown.text, "Test image, not firmware: " + facts);
    EXPECT_TRUE(shown.warning);
#else
    EXPECT_EQ(shown.text, "Image: " + facts);
    EXPECT_FALSE(shown.warning);
#endif
    EXPECT_FALSE(shown.progressShown);
}

// The program's own image is hashed where its file holds it; any part of it hashes as an
// independent hash of the same bytes in memory does.
TEST(StartupStatus, AnyPartOfTheEmbeddedImageHashesAsItsBytesDo) {
    // The program finds its image as it starts.
    ASSERT_TRUE(WithNextModal([&] { AfxGetApp()->InitInstance(); },
                              [&](QWidget* window) { PressKey(window, Qt::Key_Escape); }));
    ASSERT_GT(g_nFirmwareSize, 70000u);
    const struct {
        std::size_t from;
        std::size_t size;
    } parts[] = {{0, g_nFirmwareSize},
                 {1, g_nFirmwareSize - 1},
                 {4095, 65537},
                 {g_nFirmwareSize - 3, 3},
                 {100, 0}};
    for (const auto& part : parts) {
        SCOPED_TRACE(testing::Message() << part.from << " + " << part.size);
        const BYTE* bytes = g_pFirmwareImage + part.from;
        const QByteArray expected = QCryptographicHash::hash(
            QByteArrayView(bytes, static_cast<qsizetype>(part.size)), QCryptographicHash::Sha256);
        const CFirmwareIdentity identity = IdentifyFirmware(bytes, static_cast<DWORD>(part.size));
        EXPECT_EQ(identity.strSha256, expected.toHex().toStdString());
    }
}
