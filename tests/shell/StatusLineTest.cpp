// The status line under the main window's template: where it stands, and how the progress bar
// follows the upload's reports.
#include "tests/support/MainWindowState.h"

#include "platform/qt/DialogBuilder.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/StatusTrace.h"
#include "ui/FirmwareDlg.h"

#include <QProgressBar>

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <vector>

using namespace movaran::test;

// The template's dialog units are turned into pixels through the window font. The log keeps its
// template rectangle of 5, 50, 160, 95 units. The status line is added below at 150 units and
// spans the full width. Its bottom row is the window's last pixel row, because a QRect's bottom is
// its top plus its height minus one.
TEST(StatusLine, SpansTheWindowUnderTheUnchangedTemplate) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        const DialogUnits units = DialogUnitsOf(window->font());
        const QRect log = Control(window, IDC_LOG)->geometry();
        EXPECT_EQ(log, QRect(units.toX(5), units.toY(50), units.toX(160), units.toY(95)));
        const QRect line = Control(window, AFX_IDW_STATUS_BAR)->geometry();
        EXPECT_EQ(line.top(), units.toY(150)) << "right under the template's 150 units";
        EXPECT_EQ(line.left(), 0);
        EXPECT_EQ(line.width(), window->width());
        EXPECT_EQ(line.bottom(), window->height() - 1);
        EXPECT_EQ(window->width(), units.toX(169));
    });
}

// One report fed to the window, the block count it carries, and whether the progress bar must be
// visible after it.
struct ProgressStep {
    EUploadReport report;
    UINT acked;
    bool shown;
};

TEST(StatusLine, ProgressBarShowsOnlyWhileBlocksGoOut) {
    // The bar is visible after Accepted, Progress and Resent, and hidden after each ending report.
    // Accepted follows an ending so the bar is seen to come back for a new upload. Unanswered
    // follows OptionRefused to check an ending that comes while the bar is already hidden.
    const std::vector<ProgressStep> steps = {
        {EUploadReport::Accepted, 0, true},       {EUploadReport::Progress, 100, true},
        {EUploadReport::Resent, 100, true},       {EUploadReport::Progress, 419, true},
        {EUploadReport::Finished, 420, false},    {EUploadReport::Accepted, 0, true},
        {EUploadReport::RouterError, 7, false},   {EUploadReport::Accepted, 0, true},
        {EUploadReport::OptionRefused, 0, false}, {EUploadReport::Unanswered, 0, false},
    };
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        EXPECT_FALSE(StatusOf(window).progressShown) << "no bar before an upload";
        for (const ProgressStep& step : steps) {
            CUploadProgress progress;
            progress.dwAddress = 0x7F000001;
            progress.nBlocksAcked = step.acked;
            progress.nBlockCount = 420;
            // Each report is checked as soon as ReportUpload returns, with no pass of the event
            // loop, so the bar must change before the call ends.
            dlg.ReportUpload(step.report, progress);
            const StatusShot shot = StatusOf(window);
            EXPECT_EQ(shot.progressShown, step.shown) << shot.text;
            if (step.shown) {
                // The bar's value is the acked block count and its maximum is the block count, 420
                // here.
                EXPECT_EQ(shot.progressValue, static_cast<int>(step.acked));
                EXPECT_EQ(shot.progressMaximum, 420);
            }
        }
    });
}

TEST(StatusLine, SearchOutcomesNeverTouchTheLog) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        StatusTrace trace(window);
        // The address goes in through htonl, in network byte order, and comes out as dotted text.
        dlg.ShowFoundAddress(htonl(0xC0A80101));
        dlg.ShowFoundAddress(0);
        EXPECT_EQ(trace.Texts(), (std::vector<std::string>{"Router found at 192.168.1.1.",
                                                           "No router answered the search."}));
        EXPECT_TRUE(trace.Last().warning);
        // Both search outcomes go only to the status line; the log control stays empty after them.
        EXPECT_EQ(Text(window, IDC_LOG), "");
    });
}

// However an upload ends, the hidden bar keeps no value of it: the next upload starts from its
// own first figure, and a screen reader is never given the old one.
TEST(StatusLine, HiddenProgressBarKeepsNothingOfTheLastUpload) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        const QProgressBar* bar = Control(window, AFX_IDW_STATUS_BAR)->findChild<QProgressBar*>();
        ASSERT_NE(bar, nullptr);
        for (const EUploadReport ending :
             {EUploadReport::Finished, EUploadReport::RouterError, EUploadReport::Unanswered}) {
            SCOPED_TRACE(static_cast<int>(ending));
            CUploadProgress progress;
            progress.dwAddress = 0x7F000001;
            progress.nBlockCount = 420;
            progress.nBlocksAcked = 300;
            dlg.ReportUpload(EUploadReport::Progress, progress);
            // The bar is first seen at 300, so the check after the ending proves the value was
            // cleared rather than never set.
            ASSERT_EQ(StatusOf(window).progressValue, 300);
            dlg.ReportUpload(ending, progress);
            const StatusShot hidden = StatusOf(window);
            EXPECT_FALSE(hidden.progressShown);
            // QProgressBar's value for no progress at all.
            EXPECT_EQ(hidden.progressValue, bar->minimum() - 1);
        }
    });
}
