// The program's upload through the real main window, offscreen, inside this process, with
// the heap allocations of the upload socket's handlers counted.
#include "Allocations.h"
#include "Clients.h"
#include "RouterRuns.h"

#include "ui/FirmwareDlg.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace {

// The upload socket with allocation counting around its two handlers.
class CCountingUploadSocket : public CTftpUploadSocket {
public:
    std::uint64_t m_nAllocations = 0;
    std::uint32_t m_nCalls = 0;
    std::uint32_t m_nCallsThatAllocated = 0;
    std::uint32_t m_nLastAllocatingCall = 0; // 1 for the first call
    // The thread's count when the second and the latest call began: what the loop allocates
    // between datagrams in the steady lock-step, apart from the first and the last packet.
    std::uint64_t m_nAtSecondCall = 0;
    std::uint64_t m_nAtLatestCall = 0;

    void OnTimeout(CNotifyTimer* timer, WORD tag) override {
        Count([&] { CTftpUploadSocket::OnTimeout(timer, tag); });
    }

protected:
    void OnReceive(int nErrorCode) override {
        Count([&] { CTftpUploadSocket::OnReceive(nErrorCode); });
    }

private:
    template <typename Handler> void Count(Handler handler) {
        const std::uint64_t before = AllocationCount();
        m_nAtLatestCall = before;
        if (m_nCalls == 1)
            m_nAtSecondCall = before;
        {
            CountAllocations counting;
            handler();
        }
        const std::uint64_t made = AllocationCount() - before;
        m_nAllocations += made;
        ++m_nCalls;
        m_nCallsThatAllocated += made > 0 ? 1 : 0;
        if (made > 0)
            m_nLastAllocatingCall = m_nCalls;
    }
};

bool Idle(CFirmwareDlg& dlg) {
    CWnd* update = dlg.GetDlgItem(IDC_UPDATE);
    return update != nullptr && update->IsWindowEnabled();
}

// Runs a nested event loop, as the window's own modal loop runs, until pred holds or ms have
// passed. pred is looked at every 5 ms only: finding a control costs more than a packet.
bool RunUntil(const std::function<bool()>& pred, int ms) {
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    bool held = pred();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        held = pred();
        if (held || clock.elapsed() >= ms)
            loop.quit();
    });
    poll.start(5);
    if (!held)
        loop.exec();
    return held;
}

void InWindow(const std::function<void(CFirmwareDlg&)>& body) {
    CFirmwareDlg dlg;
    QTimer::singleShot(0, [&] {
        body(dlg);
        dlg.EndDialog(IDOK);
    });
    dlg.DoModal();
}

} // namespace

AllocationFigures CountProgramAllocations(const char* address) {
    qrv508sim::Simulator router(BenchRouter(address));
    AllocationFigures figures;
    if (!router.start())
        return figures;
    InWindow([&](CFirmwareDlg& dlg) {
        CCountingUploadSocket socket;
        socket.m_pOwner = &dlg;
        if (!socket.Create(0, SOCK_DGRAM,
                           FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE))
            return;
        // The first transfer warms up; the second is counted.
        for (int run = 0; run < 2; ++run) {
            dlg.EnableControls(false, false, false, true);
            socket.SendWriteRequest(HostOrder(address));
            socket.m_nAllocations = 0;
            socket.m_nCalls = socket.m_nCallsThatAllocated = socket.m_nLastAllocatingCall = 0;
            socket.m_nAtSecondCall = socket.m_nAtLatestCall = 0;
            const std::uint64_t before = AllocationCount();
            bool idle = false;
            {
                CountAllocations counting;
                idle = RunUntil([&] { return Idle(dlg); }, 60000);
            }
            const std::uint64_t all = AllocationCount() - before;
            if (!idle || AwaitTransfer(router, run + 1) < 0)
                return;
            figures.packets = router.result().transfer.blocks;
            figures.handlers = static_cast<double>(socket.m_nAllocations) / figures.packets;
            figures.handlerAllocations = socket.m_nAllocations;
            figures.handlerCalls = socket.m_nCalls;
            figures.handlerCallsThatAllocated = socket.m_nCallsThatAllocated;
            figures.lastAllocatingCall = socket.m_nLastAllocatingCall;
            figures.betweenFirstAndLast = socket.m_nAtLatestCall - socket.m_nAtSecondCall;
            figures.uiThread = static_cast<double>(all) / figures.packets;
            RunUntil([] { return false; }, 50);
        }
    });
    router.stop();
    return figures;
}
