// Linked with the program's own objects, start-up included: the program as it ships, with an
// operator who brings the window where a test wants to end its session, and says so on
// standard output ("reached idle", "reached prompt", "reached upload"):
//   MOVARAN_PROBE_STATE=idle     the window open, nothing under way
//   MOVARAN_PROBE_STATE=prompt   Update pressed for MOVARAN_PROBE_ROUTER, the login's first
//                                prompt open and left unanswered
//   MOVARAN_PROBE_STATE=upload   both prompts answered, the image going out: the router has
//                                acknowledged a few blocks
// With MOVARAN_PROBE_EXIT=N, the operator's code then calls exit(N) from where it runs: inside
// the event loop, the prompt's own loop at the prompt.
#include "tests/support/DialogDriver.h"
#include "tests/support/Operator.h"

#include "res/resource.h"
#include "ui/FirmwareDlg.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace movaran::test;

namespace {

// Enough blocks to be sure that the transfer runs, few enough that it is far from its end.
constexpr UINT kBlocksBeforeUpload = 4;

void Reached(const char* state) {
    std::printf("reached %s\n", state);
    std::fflush(stdout);
    if (const char* code = std::getenv("MOVARAN_PROBE_EXIT"))
        std::exit(std::atoi(code));
}

class Probe : public QObject {
public:
    Probe(std::string state, QString router, QObject* parent)
        : QObject(parent), m_state(std::move(state)), m_router(std::move(router)) {
        connect(&m_poll, &QTimer::timeout, this, [this] { Look(); });
        m_poll.start(10);
    }

private:
    void Look() {
        auto* dlg = dynamic_cast<CFirmwareDlg*>(AfxGetMainWnd());
        QWidget* window = dlg ? WindowOf(*dlg) : nullptr;
        if (window == nullptr || !window->isVisible())
            return;
        if (!m_started) {
            m_started = true;
            if (m_state == "idle") {
                m_poll.stop();
                return Reached("idle");
            }
            std::vector<Answer> answers;
            if (m_state == "upload")
                answers = {Type("admin"), Type("admin")};
            m_operator = std::make_unique<Operator>(window, std::move(answers));
            TypeInto(window, IDC_ADDRESS, m_router);
            Click(window, IDC_UPDATE);
            return;
        }
        if (m_state == "prompt" && m_operator->PromptOpen()) {
            m_poll.stop();
            return Reached("prompt");
        }
        if (m_state == "upload" &&
            dlg->m_uploadSocket.GetProgress().nBlocksAcked >= kBlocksBeforeUpload) {
            m_poll.stop();
            return Reached("upload");
        }
    }

    std::string m_state;
    QString m_router;
    bool m_started = false;
    std::unique_ptr<Operator> m_operator;
    QTimer m_poll;
};

void Install() {
    const char* state = std::getenv("MOVARAN_PROBE_STATE");
    const char* router = std::getenv("MOVARAN_PROBE_ROUTER");
    if (state == nullptr)
        return;
    // Owned by the application: it goes with the GUI, however the run ends.
    new Probe(state, QString::fromUtf8(router ? router : ""), QCoreApplication::instance());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)
