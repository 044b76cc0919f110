// While the main window's drawing is paced (from the prompt that lets the login go on to the
// end of the upload), what it says changes at once, for the eye's model and for a screen
// reader; only its pixels wait, never past the pace, and an outcome is drawn at once.
#include "tests/support/DialogDriver.h"
#include "tests/support/StatusTrace.h"
#include "ui/FirmwareDlg.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QExposeEvent>
#include <QLabel>
#include <QProgressBar>
#include <QWindow>

#include <gtest/gtest.h>

#include <vector>

using namespace movaran::test;

namespace {

// Long enough that nothing held is drawn by the pace itself while a test looks.
constexpr UINT HOLD_ALL_MS = 600000;

// Events of one type that reach an object; installed before the pacer, it sees only what the
// pacer lets through.
class EventCount : public QObject {
public:
    EventCount(QObject* object, QEvent::Type type) : m_type(type) {
        object->installEventFilter(this);
    }
    int count() const { return m_nCount; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == m_type)
            ++m_nCount;
        return false;
    }

private:
    QEvent::Type m_type;
    int m_nCount = 0;
};

class PaintCount : public EventCount {
public:
    explicit PaintCount(QWidget* widget) : EventCount(widget, QEvent::Paint) {}
};

QLabel* StatusLabel(QWidget* window) {
    return Control(window, AFX_IDW_STATUS_BAR)->findChild<QLabel*>();
}

QProgressBar* StatusProgressBar(QWidget* window) {
    return Control(window, AFX_IDW_STATUS_BAR)->findChild<QProgressBar*>();
}

CUploadProgress Blocks(UINT acked) {
    CUploadProgress progress;
    progress.dwAddress = 0x7F000001;
    progress.nBlocksAcked = progress.nMostBlocksAcked = acked;
    progress.nBlockCount = 420;
    return progress;
}

// A few passes of the event loop, without waiting for anything to come.
void Passes(int count = 3) {
    for (int i = 0; i < count; ++i)
        QCoreApplication::processEvents();
}

// Everything the window had to draw before the test begins is drawn.
void Drawn(QWidget* window) {
    window->repaint();
    Passes();
}

// What the window system sends when the whole window is to be shown again.
void ExposeWhole(QWindow* handle) {
    QExposeEvent exposure(QRegion(QRect(QPoint(), handle->size())));
    QCoreApplication::sendEvent(handle, &exposure);
}

// What a screen reader reads from a control.
QString ReadAloud(QWidget* widget, QAccessible::Text what = QAccessible::Name) {
    return QAccessible::queryAccessibleInterface(widget)->text(what);
}

} // namespace

TEST(RedrawPacing, TextsAndScreenReaderAtOncePixelsWhenThePaceEnds) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        Drawn(window);
        PaintCount label(StatusLabel(window));
        PaintCount barPaints(StatusProgressBar(window));
        dlg.PaceRedraw(HOLD_ALL_MS);
        dlg.ReportUpload(EUploadReport::Accepted, Blocks(0));
        dlg.ReportUpload(EUploadReport::Progress, Blocks(100));

        const StatusShot shot = StatusOf(window);
        EXPECT_EQ(shot.text, "Uploading to 127.0.0.1: block 100 of 420");
        EXPECT_TRUE(shot.progressShown);
        EXPECT_EQ(shot.progressValue, 100);
        QAccessibleInterface* bar =
            QAccessible::queryAccessibleInterface(StatusProgressBar(window));
        ASSERT_NE(bar->valueInterface(), nullptr);
        EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 100) << "read aloud at once";
        EXPECT_EQ(ReadAloud(StatusLabel(window)), QString::fromStdString(shot.text));
        Passes();
        EXPECT_EQ(label.count(), 0) << "pixels wait while paced";
        EXPECT_EQ(barPaints.count(), 0);

        dlg.PaceRedraw(0);
        Passes();
        EXPECT_GT(label.count(), 0) << "drawn at the next pass once the pace ends";
        EXPECT_GT(barPaints.count(), 0);
    });
}

TEST(RedrawPacing, HeldPixelsAreDrawnWithinThePace) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        Drawn(window);
        PaintCount label(StatusLabel(window));
        dlg.PaceRedraw(20);
        dlg.ReportUpload(EUploadReport::Accepted, Blocks(0));
        EXPECT_TRUE(WaitFor([&] { return label.count() > 0; }))
            << "held pixels are drawn while the pace goes on, not only when it ends";
        const int before = label.count();
        dlg.ReportUpload(EUploadReport::Progress, Blocks(210));
        EXPECT_TRUE(WaitFor([&] { return label.count() > before; })) << "and again";
        dlg.PaceRedraw(0);
    });
}

TEST(RedrawPacing, AnOutcomeIsDrawnAtOnce) {
    const EUploadReport outcomes[] = {EUploadReport::Finished, EUploadReport::RouterError,
                                      EUploadReport::Unanswered};
    for (const EUploadReport outcome : outcomes) {
        SCOPED_TRACE(static_cast<int>(outcome));
        CFirmwareDlg dlg;
        RunModal(dlg, [&](QWidget* window) {
            Drawn(window);
            PaintCount label(StatusLabel(window));
            dlg.PaceRedraw(HOLD_ALL_MS);
            dlg.ReportUpload(EUploadReport::Accepted, Blocks(0));
            Passes();
            ASSERT_EQ(label.count(), 0);
            dlg.ReportUpload(outcome, Blocks(7));
            Passes();
            EXPECT_GT(label.count(), 0);
            EXPECT_FALSE(StatusOf(window).progressShown);
        });
    }
}

// An exposure of a window whose pixels are kept only asks for them to be shown again.
TEST(RedrawPacing, AnExposureWaitsForThePaceToEnd) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        Drawn(window);
        QWindow* handle = window->windowHandle();
        ASSERT_NE(handle, nullptr);
        ASSERT_TRUE(handle->isExposed());
        EventCount exposures(handle, QEvent::Expose);
        const auto expose = [&] {
            ExposeWhole(handle);
            Passes();
        };
        expose();
        ASSERT_EQ(exposures.count(), 1) << "an exposure goes through when not paced";

        dlg.PaceRedraw(HOLD_ALL_MS);
        expose();
        expose();
        EXPECT_EQ(exposures.count(), 1) << "exposures wait while paced";
        dlg.PaceRedraw(0);
        Passes();
        EXPECT_EQ(exposures.count(), 2) << "and come as one when the pace ends";
    });
}

// Held changes and a held exposure both drawn, the window goes on drawing what changes later.
TEST(RedrawPacing, AfterThePaceTheWindowDrawsEveryChange) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        Drawn(window);
        QWindow* handle = window->windowHandle();
        ASSERT_NE(handle, nullptr);
        PaintCount label(StatusLabel(window));
        dlg.PaceRedraw(HOLD_ALL_MS);
        dlg.ReportUpload(EUploadReport::Accepted, Blocks(0));
        ExposeWhole(handle);
        Passes();
        ASSERT_EQ(label.count(), 0);
        dlg.ReportUpload(EUploadReport::Finished, Blocks(420));
        Passes();
        const int afterPace = label.count();
        EXPECT_GT(afterPace, 0);

        dlg.ShowFoundAddress(0);
        Passes();
        EXPECT_GT(label.count(), afterPace) << "a later change is drawn as well";
    });
}
