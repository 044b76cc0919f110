// Linked with the program's own objects, start-up included: the program as it ships, plus an
// operator who acts as soon as the window has shown its first frame when the benchmark asks
// for it through the environment:
//   MOVARAN_BENCH_MODE=show     closes the window (time to show, memory)
//   MOVARAN_BENCH_MODE=upload   with MOVARAN_BENCH_ADDRESS=a.b.c.d: starts the upload as the
//                               login starts it, and closes the window when it has ended;
//                               MOVARAN_BENCH_REPEAT=N uploads N times first (for profilers);
//                               MOVARAN_BENCH_OPERATOR=ANSWER: presses Update instead, and
//                               answers each of the login's prompts with ANSWER, typed as an
//                               operator types it; the program itself sends the write request
//                               when the router's ">" arrives
#include "first_frame.h"

#include "platform/qt/QtHandles.h"
#include "ui/FirmwareDlg.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The login leaves the controls busy and its own last status on screen, and its exchanges give
// the window passes of the event loop to draw them long before the write request: drawn here
// too, so that the upload's span holds what the upload itself changes on screen, no more.
void AsAfterTheLogin(CFirmwareDlg& dlg) {
    dlg.EnableControls(false, false, false, true);
    dlg.ReportLogin(ELoginReport::Connected, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// Reports the end of the upload when the controls come back, without polling anything.
class UploadEnd : public QObject {
public:
    UploadEnd(CFirmwareDlg& dlg, QObject* parent, int uploads)
        : QObject(parent), m_dlg(dlg), m_nLeft(uploads) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange && static_cast<QWidget*>(watched)->isEnabled()) {
            if (--m_nLeft > 0) {
                QTimer::singleShot(0, [this] {
                    AsAfterTheLogin(m_dlg);
                    m_dlg.StartUpload();
                });
                return false;
            }
            watched->removeEventFilter(this);
            upload_bench::report_line("uploaded");
            QTimer::singleShot(0, [this] { m_dlg.EndDialog(IDOK); });
        }
        return false;
    }

private:
    CFirmwareDlg& m_dlg;
    int m_nLeft;
};

// Types the answer into every prompt once it has had time to be drawn, and presses Enter: the
// key events a keyboard brings, delivered where the prompt's focus is.
class PromptAnswerer : public QObject {
public:
    PromptAnswerer(QString answer, QWidget* mainWindow)
        : QObject(mainWindow), m_answer(std::move(answer)), m_mainWindow(mainWindow) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* prompt = static_cast<QWidget*>(watched);
        if (prompt->isWindow() && prompt != m_mainWindow)
            QTimer::singleShot(kReadingMs, prompt, [this, prompt] { Type(prompt); });
        return false;
    }

private:
    // A person reads the prompt before typing: the prompt is drawn on screen by then.
    static constexpr int kReadingMs = 50;

    void Type(QWidget* prompt) {
        QWidget* field = prompt->focusWidget() != nullptr ? prompt->focusWidget() : prompt;
        for (const QChar c : m_answer) {
            QCoreApplication::postEvent(
                field, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(c)));
            QCoreApplication::postEvent(
                field, new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c)));
        }
        QCoreApplication::postEvent(
            field, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        QCoreApplication::postEvent(
            field, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
    }

    QString m_answer;
    QWidget* m_mainWindow;
};

void Act(const char* mode) {
    auto* dlg = dynamic_cast<CFirmwareDlg*>(AfxGetMainWnd());
    if (dlg == nullptr) {
        upload_bench::report_line("no main window");
        QCoreApplication::exit(1);
        return;
    }
    if (std::strcmp(mode, "upload") != 0) {
        dlg->EndDialog(IDCANCEL);
        return;
    }
    in_addr address{};
    const char* text = std::getenv("MOVARAN_BENCH_ADDRESS");
    CWnd* update = dlg->GetDlgItem(IDC_UPDATE);
    if (text == nullptr || ::inet_pton(AF_INET, text, &address) != 1 || update == nullptr) {
        upload_bench::report_line("no address");
        dlg->EndDialog(IDCANCEL);
        return;
    }
    dlg->m_address.SetAddress(ntohl(address.s_addr));
    QWidget* button = WidgetFromHandle(update->GetSafeHwnd());
    const char* repeat = std::getenv("MOVARAN_BENCH_REPEAT");
    button->installEventFilter(
        new UploadEnd(*dlg, button, repeat ? std::max(1, std::atoi(repeat)) : 1));
    if (const char* answer = std::getenv("MOVARAN_BENCH_OPERATOR")) {
        // The login, its prompts and the write request as the router's answers bring them.
        QWidget* window = WidgetFromHandle(dlg->GetSafeHwnd());
        new PromptAnswerer(QString::fromUtf8(answer), window);
        if (auto* press = qobject_cast<QAbstractButton*>(button))
            press->click();
        return;
    }
    // As the login does it: the controls busy, then StartUpload.
    AsAfterTheLogin(*dlg);
    dlg->StartUpload();
}

void Install() {
    const char* mode = std::getenv("MOVARAN_BENCH_MODE");
    if (mode != nullptr)
        upload_bench::after_first_frame([mode] { Act(mode); });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)
