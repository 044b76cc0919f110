// What each window asks of the window manager's frame: a title and a close box and, as the
// templates have it, no minimize or maximize box on windows that do not resize.
#include "tests/support/DialogDriver.h"
#include "ui/AboutDlg.h"
#include "ui/FirmwareDlg.h"
#include "ui/InputDlg.h"

#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace movaran::test;

namespace {

struct FrameCase {
    const char* what;
    std::function<std::unique_ptr<CDialog>()> make;
};

} // namespace

TEST(WindowFrame, TitleAndCloseBoxOnlyOnWindowsThatDoNotResize) {
    const FrameCase cases[] = {
        {"main window", [] { return std::make_unique<CFirmwareDlg>(); }},
        {"About box", [] { return std::make_unique<CAboutDlg>(); }},
        {"prompt", [] { return std::make_unique<CInputDlg>(); }},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<CDialog> dlg = c.make();
        RunModal(*dlg, [&](QWidget* window) {
            const Qt::WindowFlags flags = window->windowFlags();
            // Without an owner a window of its own, with its own taskbar button.
            EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);
            EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint))
                << "without it the platform adds the boxes it thinks a window has";
            EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
            EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
            EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
            EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
            EXPECT_FALSE(flags.testFlag(Qt::WindowFullscreenButtonHint));
            // What reaches the window system is the same.
            ASSERT_NE(window->windowHandle(), nullptr);
            EXPECT_EQ(window->windowHandle()->flags(), flags);
            EXPECT_EQ(window->minimumSize(), window->maximumSize());
        });
    }
}
