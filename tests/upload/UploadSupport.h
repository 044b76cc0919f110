#pragma once
// The main window as the upload tests drive it: an image of the test's choosing in the image
// globals, the upload started the way the login starts it, and a router played from a script
// over plain POSIX datagrams where the simulated one cannot make the case.
#include "simulator.h"
#include "tests/support/MainWindowState.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/UdpPeer.h"
#include "ui/FirmwareDlg.h"

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace upload_test {

using tftp_peer::Bytes;
using tftp_peer::Datagram;

// Deterministic pseudo-random bytes; the image globals point at them until the next call.
const Bytes& UseTestImage(std::size_t size);

// Types the router's address and starts the upload with the controls Busy, as a login does.
void BeginUpload(CFirmwareDlg& dlg, QWidget* window, const char* address);

std::string Log(QWidget* window);

// The simulated router on address, quick to re-send its last answer (every 200 ms) and patient
// enough (100 silent intervals) to wait out the program's own retransmissions.
qrv508sim::SimConfig RouterAt(const char* address);
// The local port of the window's upload socket.
std::uint16_t UploadPort(const CFirmwareDlg& dlg);

// The packets and the UDP peer are the tests' shared ones, under the names these tests use.
inline sockaddr_in Endpoint(const char* address, std::uint16_t port) {
    return tftp_peer::endpoint(address, port);
}
inline Bytes Ack(std::uint16_t block) {
    return tftp_peer::ack(block);
}
inline Bytes Oack(const tftp_peer::Options& options) {
    return tftp_peer::oack(options);
}
inline Bytes Error(std::uint16_t code, const char* text) {
    return tftp_peer::error(code, text);
}
inline std::uint16_t Field16(const Bytes& packet, std::size_t offset) {
    return tftp_peer::field16(packet, offset);
}

// One UDP socket on a loopback address. Its waits run the event loop, so the window goes on
// working while the test waits for what it sends.
class UdpPeer {
public:
    UdpPeer(const char* address, std::uint16_t port) : m_peer(address, port) {}

    bool Bound() const { return m_peer.ready(); }
    std::uint16_t Port() const { return m_peer.port(); }
    void SendTo(const Bytes& bytes, const sockaddr_in& to) const { m_peer.send(to, bytes); }
    // The next datagram, within timeoutMs; false if none came.
    bool Receive(Datagram& out, int timeoutMs);
    // True when nothing arrives for ms.
    bool Quiet(int ms);

private:
    tftp_peer::UdpPeer m_peer;
};

} // namespace upload_test
