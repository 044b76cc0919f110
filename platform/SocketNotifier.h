#pragma once
// The delivery of one socket's notifications (the rules are in AsyncSocket.h).
#include "platform/SocketEvents.h"

#include <memory>

class QObject;

class SocketNotifier {
public:
    explicit SocketNotifier(ISocketEvents& socket);
    ~SocketNotifier();
    SocketNotifier(const SocketNotifier&) = delete;
    SocketNotifier& operator=(const SocketNotifier&) = delete;

    // Whether this thread can deliver notifications at all (it runs a Qt application).
    static bool Available();

    // A new system socket; a datagram socket is watched at once, a stream one once connected.
    void Open(int fd, bool stream, long events);
    // Before the system socket is closed: nothing more is delivered for it.
    void Close();

    void ConnectPending();
    void Connected();
    void ReadCalled();
    void SendWouldBlock();

private:
    class Watch;
    enum class Handler { Receive, Send, Close, Connect };
    enum class Readable { Nothing, Data, PeerClosed };

    void readReady();
    void writeReady();
    void deliver();
    void run(Handler handler, int errorCode);
    void afterReceive(bool didRead);
    void resumeReads();
    Readable readable(int& errorCode) const;
    void park();
    void enableReads();
    void post();

    friend void ReleaseSocketNotifications();

    ISocketEvents& m_socket;
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<Watch> m_readNotifier;
    std::unique_ptr<Watch> m_writeNotifier;
    int m_fd = -1;
    bool m_stream = false;
    long m_events = 0;
    unsigned m_generation = 0;
    bool m_readsOn = false; // reads are watched (not before a stream connects, nor after it closed)
    bool m_readOwed = false; // readiness seen and not yet delivered
    bool m_writeOwed = false;
    bool m_parked = false; // data left unread by a handler that read nothing
    bool m_connectPending = false;
    bool m_busy = false;          // one of this socket's handlers runs
    bool m_receiving = false;     // that handler is OnReceive
    bool m_readElsewhere = false; // read outside OnReceive since the last read delivery
    bool m_posted = false;
    int m_readCalls = 0;
    bool* m_destroyed = nullptr; // set if the socket is destroyed inside its own handler
};

// While held, no socket notification is delivered; the held ones follow the last release.
void HoldSocketNotifications();
void ReleaseSocketNotifications();
