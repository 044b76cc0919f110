// Start-up of a program whose resources lack the firmware image: it ends at once, without a
// window or a message.
#include "app/FirmwareApp.h"
#include "res/FirmwareImage.h"
#include "tests/support/DialogDriver.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace movaran::test;

TEST(StartupWithoutImage, EndsWithoutAWindowOrAMessage) {
    ASSERT_NE(AfxGetApp(), nullptr);
    BOOL result = TRUE;
    QString shown;
    const bool opened = WithNextModal([&] { result = AfxGetApp()->InitInstance(); },
                                      [&](QWidget* window) { shown = Caption(window); }, 2000);
    EXPECT_FALSE(opened) << "a window opened: " << shown.toStdString();
    EXPECT_EQ(result, FALSE);
    EXPECT_EQ(g_pFirmwareImage, nullptr);
    EXPECT_EQ(g_nFirmwareSize, 0u);
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible()) << widget->windowTitle().toStdString();
}
