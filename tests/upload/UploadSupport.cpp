/*
 * Helpers behind the upload tests: a fixed pseudo-random image placed in the firmware globals, an
 * upload begun from the window's address field, a quick simulated-router setup, readers for the
 * log and the upload port, and receives that poll the shared UDP peer.
 */
#include "UploadSupport.h"

#include "res/FirmwareImage.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <random>

namespace upload_test {

// One static buffer is refilled on each call, so references from earlier calls see the new bytes;
// seed 508 gives the same bytes for a size on every run.
const Bytes& UseTestImage(std::size_t size) {
    static Bytes image;
    image.assign(size, 0);
    std::mt19937 random(508);
    for (auto& byte : image)
        byte = static_cast<std::uint8_t>(random());
    g_pFirmwareImage = image.data();
    g_nFirmwareSize = static_cast<DWORD>(image.size());
    return image;
}

void BeginUpload(CFirmwareDlg& dlg, QWidget* window, const char* address) {
    // Typed once: the field keeps it for the next upload, as it does for the operator.
    if (movaran::test::AddressText(window, IDC_ADDRESS) != QString(address))
        movaran::test::TypeInto(window, IDC_ADDRESS, address);
    dlg.EnableControls(false, false, false, true);
    dlg.StartUpload();
}

qrv508sim::SimConfig RouterAt(const char* address) {
    qrv508sim::SimConfig config;
    config.address = address;
    // Re-sends every 200 ms and stops after 100 silent intervals, about 20 s.
    config.resend_interval = qrv508sim::Millis(200);
    config.resend_limit = 100;
    config.linger = qrv508sim::Millis(300);
    return config;
}

std::string Log(QWidget* window) {
    return movaran::test::Text(window, IDC_LOG);
}

std::uint16_t UploadPort(const CFirmwareDlg& dlg) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // If getsockname fails, the port reads 0.
    if (::getsockname(dlg.m_uploadSocket.m_hSocket, reinterpret_cast<sockaddr*>(&local), &length) !=
        0)
        return 0;
    return ntohs(local.sin_port);
}

bool UdpPeer::Receive(Datagram& out, int timeoutMs) {
    const bool came = movaran::test::WaitFor(
        [&] {
            auto datagram = m_peer.try_receive();
            if (datagram)
                out = std::move(*datagram);
            return datagram.has_value();
        },
        timeoutMs);
    // A timed-out receive leaves out with no bytes.
    if (!came)
        out.bytes.clear();
    return came;
}

bool UdpPeer::Quiet(int ms) {
    Datagram ignored;
    return !Receive(ignored, ms);
}

} // namespace upload_test
