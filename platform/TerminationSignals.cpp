#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr std::array kSignals{SIGINT, SIGTERM, SIGHUP};

// The handler only writes the signal's number; the event loop reads it.
int g_wakeWrite = -1;

void NoteSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(g_wakeWrite, &number, 1);
    errno = saved;
}

struct Catch {
    int readEnd = -1;
    ISignalListener* listener = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;
    std::array<struct sigaction, kSignals.size()> previous{};

    ~Catch() {
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &previous[i], nullptr);
        // The listener may release the catch from inside its own delivery.
        notifier->setEnabled(false);
        notifier.release()->deleteLater();
        close(readEnd);
        close(g_wakeWrite);
        g_wakeWrite = -1;
    }
};

// Never destroyed: a catch still held when the process ends by exit() must not reach Qt from a
// static destructor, which may run after Qt's own.
std::unique_ptr<Catch>& g_catch = *new std::unique_ptr<Catch>;

void DeliverSignal(int readEnd) {
    unsigned char numbers[16];
    const ssize_t count = read(readEnd, numbers, sizeof numbers);
    for (ssize_t i = 0; i < count && g_catch != nullptr; ++i)
        g_catch->listener->OnSignal(numbers[i]);
}

void BlockSignals(int how) {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kSignals)
        sigaddset(&set, signal);
    pthread_sigmask(how, &set, nullptr);
}

} // namespace

void HoldTerminationSignals() {
    BlockSignals(SIG_BLOCK);
}

void LetTerminationSignalsThrough(bool bThrough) {
    if (g_catch == nullptr)
        BlockSignals(bThrough ? SIG_UNBLOCK : SIG_BLOCK);
}

void DeliverCaughtSignals() {
    // The pipe does not block: an empty one reads nothing.
    if (g_catch != nullptr)
        DeliverSignal(g_catch->readEnd);
}

BOOL CatchTerminationSignals(ISignalListener* pListener) {
    if (pListener == nullptr || QCoreApplication::instance() == nullptr)
        return FALSE;
    g_catch.reset();
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return FALSE;
    auto caught = std::make_unique<Catch>();
    caught->readEnd = ends[0];
    g_wakeWrite = ends[1];
    caught->listener = pListener;
    caught->notifier = std::make_unique<QSocketNotifier>(ends[0], QSocketNotifier::Read);
    QObject::connect(caught->notifier.get(), &QSocketNotifier::activated,
                     [readEnd = ends[0]] { DeliverSignal(readEnd); });
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on: the loop learns of the signal from the pipe.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        sigaction(kSignals[i], &action, &caught->previous[i]);
    g_catch = std::move(caught);
    // What was held reaches the handler now.
    BlockSignals(SIG_UNBLOCK);
    return TRUE;
}

void ReleaseTerminationSignals(BOOL bLetThrough) {
    if (!bLetThrough)
        BlockSignals(SIG_BLOCK);
    g_catch.reset();
    if (bLetThrough)
        BlockSignals(SIG_UNBLOCK);
}
