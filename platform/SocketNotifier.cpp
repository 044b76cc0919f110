#include "platform/SocketNotifier.h"

#include "platform/WinSock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <vector>

namespace {

int g_holds = 0;
// Never destroyed: a socket that outlives the static objects still takes itself off the list.
std::vector<SocketNotifier*>& g_held = *new std::vector<SocketNotifier*>;

} // namespace

// Readiness goes straight to the socket's delivery: a signal emission per datagram would only
// add work.
class SocketNotifier::Watch : public QSocketNotifier {
public:
    Watch(int fd, Type type, SocketNotifier& owner) : QSocketNotifier(type), m_owner(owner) {
        setSocket(fd);
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::SockAct)
            return QSocketNotifier::event(event);
        if (type() == Read)
            m_owner.readReady();
        else
            m_owner.writeReady();
        return true;
    }

private:
    SocketNotifier& m_owner;
};

SocketNotifier::SocketNotifier(ISocketEvents& socket)
    : m_socket(socket), m_context(std::make_unique<QObject>()) {}

SocketNotifier::~SocketNotifier() {
    if (m_destroyed != nullptr)
        *m_destroyed = true;
    std::erase(g_held, this);
}

bool SocketNotifier::Available() {
    return QCoreApplication::instance() != nullptr;
}

void SocketNotifier::Open(int fd, bool stream, long events) {
    m_fd = fd;
    m_stream = stream;
    m_events = events;
    ++m_generation;
    m_readOwed = m_writeOwed = m_parked = m_connectPending = m_readElsewhere = false;

    // The notifiers live as long as this object: deleting one from inside its own activation,
    // as a Close in a handler would, is best avoided.
    if (!m_readNotifier) {
        m_readNotifier = std::make_unique<Watch>(fd, QSocketNotifier::Read, *this);
        m_writeNotifier = std::make_unique<Watch>(fd, QSocketNotifier::Write, *this);
    } else {
        m_readNotifier->setSocket(fd);
        m_writeNotifier->setSocket(fd);
    }

    // An unconnected stream socket polls as hung up, so its reads are watched only once it
    // is connected; a datagram socket can receive at once.
    m_readsOn = !stream;
    m_readNotifier->setEnabled(m_readsOn);
    // As on the original platform, a datagram socket is writable as soon as it exists.
    m_writeNotifier->setEnabled(!stream && (events & FD_WRITE) != 0);
}

void SocketNotifier::Close() {
    if (m_readNotifier) {
        m_readNotifier->setEnabled(false);
        m_writeNotifier->setEnabled(false);
    }
    m_fd = -1;
    ++m_generation;
    m_readsOn = m_readOwed = m_writeOwed = m_parked = m_connectPending = m_readElsewhere = false;
    std::erase(g_held, this);
}

void SocketNotifier::ConnectPending() {
    m_connectPending = true;
    m_writeNotifier->setEnabled(true);
}

void SocketNotifier::Connected() {
    if (!m_stream)
        return;
    m_readsOn = true;
    m_readNotifier->setEnabled(true);
    if ((m_events & FD_WRITE) != 0)
        m_writeNotifier->setEnabled(true);
}

void SocketNotifier::ReadCalled() {
    ++m_readCalls;
    // Only OnReceive reads as part of a delivery; a read anywhere else may take what the
    // event loop saw waiting.
    if (!m_receiving)
        m_readElsewhere = true;
    // A read ends what a handler that read nothing had left: the socket is watched again.
    if (m_parked)
        enableReads();
}

void SocketNotifier::SendWouldBlock() {
    if (m_fd >= 0 && (m_events & FD_WRITE) != 0)
        m_writeNotifier->setEnabled(true);
}

void SocketNotifier::readReady() {
    // The notifier stays enabled across deliveries: disabling and enabling it costs
    // allocations in the event dispatcher on every datagram. It is disabled only where its
    // level-triggered readiness would otherwise fire on every pass of a loop that cannot
    // deliver (a handler's nested loop, a held notification).
    m_readOwed = true;
    if (m_busy || g_holds > 0)
        m_readNotifier->setEnabled(false);
    deliver();
}

void SocketNotifier::writeReady() {
    m_writeNotifier->setEnabled(false);
    m_writeOwed = true;
    deliver();
}

void SocketNotifier::deliver() {
    if (m_fd < 0 || m_busy)
        return; // a running handler's return delivers what is owed
    if (g_holds > 0) {
        if (std::find(g_held.begin(), g_held.end(), this) == g_held.end())
            g_held.push_back(this);
        return;
    }

    if (m_writeOwed) {
        m_writeOwed = false;
        if (m_connectPending) {
            m_connectPending = false;
            int error = 0;
            socklen_t length = sizeof error;
            getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error == 0)
                Connected();
            if ((m_events & FD_CONNECT) != 0)
                return run(Handler::Connect, WSAErrorFromErrno(error));
        } else if ((m_events & FD_WRITE) != 0) {
            return run(Handler::Send, 0);
        }
    }

    if (m_readOwed) {
        m_readOwed = false;
        int errorCode = 0;
        // Read readiness is delivered only from the poll that saw it, so a datagram it saw is
        // still there unless something read elsewhere since; a stream must be looked at to
        // tell data from the peer's close.
        const Readable state = m_stream || m_readElsewhere ? readable(errorCode) : Readable::Data;
        m_readElsewhere = false;
        switch (state) {
        case Readable::Nothing:
            enableReads();
            break;
        case Readable::Data:
            if ((m_events & FD_READ) != 0)
                return run(Handler::Receive, 0);
            park(); // not asked for: left alone until something reads
            break;
        case Readable::PeerClosed:
            m_readsOn = false;
            m_readNotifier->setEnabled(false);
            if ((m_events & FD_CLOSE) != 0)
                return run(Handler::Close, errorCode);
            break;
        }
    }
    if (m_writeOwed)
        post();
}

void SocketNotifier::run(Handler handler, int errorCode) {
    bool destroyed = false;
    m_destroyed = &destroyed;
    const unsigned generation = m_generation;
    m_busy = true;
    m_readCalls = 0;

    switch (handler) {
    case Handler::Receive:
        m_receiving = true;
        m_socket.OnReceive(errorCode);
        if (!destroyed)
            m_receiving = false;
        break;
    case Handler::Send:
        m_socket.OnSend(errorCode);
        break;
    case Handler::Close:
        m_socket.OnClose(errorCode);
        break;
    case Handler::Connect:
        m_socket.OnConnect(errorCode);
        break;
    }

    if (destroyed)
        return;
    m_destroyed = nullptr;
    m_busy = false;
    if (m_fd < 0)
        return;
    if (m_readOwed)
        resumeReads();
    else if (handler == Handler::Receive && generation == m_generation)
        afterReceive(m_readCalls > 0);
    if (m_writeOwed)
        post();
}

void SocketNotifier::resumeReads() {
    // Readiness seen while it could not be delivered: the notifier, watched again, reports
    // on the loop's next pass whatever is still waiting then, and nothing if it has been read.
    m_readOwed = false;
    enableReads();
}

void SocketNotifier::afterReceive(bool didRead) {
    // An enabled notifier signals what is left on the event loop's next pass, never from
    // inside the handler, and without a posted event.
    int errorCode = 0;
    if (didRead || readable(errorCode) != Readable::Data)
        return enableReads();
    // Signalled again only after progress: re-signalling a handler that reads nothing would
    // turn the event loop into a busy loop.
    park();
}

SocketNotifier::Readable SocketNotifier::readable(int& errorCode) const {
    pollfd entry{m_fd, POLLIN, 0};
    if (poll(&entry, 1, 0) <= 0 || (entry.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
        return Readable::Nothing;
    if (!m_stream)
        return Readable::Data; // a pending error is delivered by the read, as a datagram's
    char byte;
    const ssize_t peeked = recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked > 0)
        return Readable::Data;
    if (peeked < 0 && (errno == EAGAIN || errno == EINTR))
        return Readable::Nothing;
    errorCode = peeked == 0 ? 0 : WSAErrorFromErrno(errno);
    return Readable::PeerClosed;
}

void SocketNotifier::park() {
    m_parked = true;
    m_readNotifier->setEnabled(false);
}

void SocketNotifier::enableReads() {
    m_parked = false;
    if (m_readsOn)
        m_readNotifier->setEnabled(true);
}

void SocketNotifier::post() {
    if (m_posted)
        return;
    m_posted = true;
    // Queued on the context object, so a socket destroyed meanwhile receives nothing.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            m_posted = false;
            deliver();
        },
        Qt::QueuedConnection);
}

void HoldSocketNotifications() {
    ++g_holds;
}

void ReleaseSocketNotifications() {
    if (g_holds == 0 || --g_holds > 0)
        return;
    for (SocketNotifier* notifier : std::exchange(g_held, {})) {
        if (notifier->m_readOwed)
            notifier->resumeReads();
        if (notifier->m_writeOwed)
            notifier->post();
    }
}
