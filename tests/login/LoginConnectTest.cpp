// Connections that cannot be made: the reason in the log and the controls back.
#include "tests/support/LoginWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace movaran::test;

namespace {

TEST(LoginConnect, RefusedPortIsLoggedWithItsCodeAndRestoresTheControls) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        PressUpdate(window, "127.0.4.50"); // nothing listens there
        EXPECT_EQ(Log(window), "Connecting ...\r\nConnect error 10061\r\n");
        EXPECT_EQ(StatesOf(window), kIdle);
        EXPECT_TRUE(LoginQuiet(dlg));
    });
}

// Port 23 of an address whose accept queue is full: the kernel drops further connection
// requests, as a host that swallows them would.
class SwallowingRouter {
public:
    explicit SwallowingRouter(const char* address) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(23);
        inet_pton(AF_INET, address, &at.sin_addr);
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_ready = bind(m_listener, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
                  listen(m_listener, 0) == 0 &&
                  connect(m_filler, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    }
    ~SwallowingRouter() {
        close(m_filler);
        close(m_listener);
    }
    bool Ready() const { return m_ready; }

private:
    int m_listener = -1;
    int m_filler = -1;
    bool m_ready = false;
};

// Counts the paints of one window's widgets, with the time of each.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* window) : m_window(window) { m_clock.start(); }
    std::vector<qint64> paints; // milliseconds since the watch started

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget != nullptr && widget->window() == m_window)
                paints.push_back(m_clock.elapsed());
        }
        return false;
    }

private:
    QWidget* m_window;
    QElapsedTimer m_clock;
};

TEST(LoginConnect, SlowConnectKeepsTheWindowPaintedAndGivesUpAfter21Seconds) {
    SwallowingRouter router("127.0.4.51");
    ASSERT_TRUE(router.Ready());
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        PaintWatch watch(window);
        qApp->installEventFilter(&watch);
        // Something keeps asking the window to repaint, and looks at what it shows.
        std::vector<std::string> shown;
        QTimer invalidate;
        QObject::connect(&invalidate, &QTimer::timeout, [&] {
            window->update();
            Control(window, IDC_LOG)->update();
            shown.push_back(Log(window));
        });
        invalidate.start(250);

        QElapsedTimer clock;
        clock.start();
        PressUpdate(window, "127.0.4.51");
        const qint64 waited = clock.elapsed();
        invalidate.stop();
        qApp->removeEventFilter(&watch);

        EXPECT_GE(waited, 21000);
        EXPECT_LT(waited, 30000);
        EXPECT_EQ(Log(window), "Connecting ...\r\nConnect error 10060\r\n");
        EXPECT_EQ(StatesOf(window), kIdle);
        EXPECT_TRUE(LoginQuiet(dlg));

        // Painted all along the wait, showing "Connecting ...".
        ASSERT_FALSE(watch.paints.empty());
        EXPECT_GE(watch.paints.size(), 20u);
        EXPECT_GE(watch.paints.back(), 19000);
        ASSERT_GE(shown.size(), 20u);
        EXPECT_EQ(shown[shown.size() / 2], "Connecting ...\r\n");
    });
}

} // namespace
