#include "UploadSupport.h"

#include "app/FirmwareImage.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

namespace upload_test {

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
    if (::getsockname(dlg.m_uploadSocket.m_hSocket, reinterpret_cast<sockaddr*>(&local), &length) !=
        0)
        return 0;
    return ntohs(local.sin_port);
}

sockaddr_in Endpoint(const char* address, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &to.sin_addr);
    return to;
}

namespace {

void Put16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void PutText(Bytes& out, const char* text) {
    for (; *text != '\0'; ++text)
        out.push_back(static_cast<std::uint8_t>(*text));
    out.push_back(0);
}

} // namespace

Bytes Ack(std::uint16_t block) {
    Bytes out;
    Put16(out, 4);
    Put16(out, block);
    return out;
}

Bytes Oack(std::initializer_list<std::pair<const char*, const char*>> options) {
    Bytes out;
    Put16(out, 6);
    for (const auto& [name, value] : options) {
        PutText(out, name);
        PutText(out, value);
    }
    return out;
}

Bytes Error(std::uint16_t code, const char* text) {
    Bytes out;
    Put16(out, 5);
    Put16(out, code);
    PutText(out, text);
    return out;
}

std::uint16_t Field16(const Bytes& packet, std::size_t offset) {
    if (packet.size() < offset + 2)
        return 0;
    return static_cast<std::uint16_t>(packet[offset] << 8 | packet[offset + 1]);
}

UdpPeer::UdpPeer(const char* address, std::uint16_t port) {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const sockaddr_in local = Endpoint(address, port);
    if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

UdpPeer::~UdpPeer() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::uint16_t UdpPeer::Port() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
}

void UdpPeer::SendTo(const Bytes& bytes, const sockaddr_in& to) const {
    ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to);
}

bool UdpPeer::TryReceive(Datagram& out) {
    out.bytes.resize(65536);
    socklen_t length = sizeof out.from;
    const ssize_t got = ::recvfrom(m_fd, out.bytes.data(), out.bytes.size(), 0,
                                   reinterpret_cast<sockaddr*>(&out.from), &length);
    if (got < 0) {
        out.bytes.clear();
        return false;
    }
    out.bytes.resize(static_cast<std::size_t>(got));
    return true;
}

bool UdpPeer::Receive(Datagram& out, int timeoutMs) {
    return movaran::test::WaitFor([&] { return TryReceive(out); }, timeoutMs);
}

bool UdpPeer::Quiet(int ms) {
    Datagram ignored;
    return !Receive(ignored, ms);
}

} // namespace upload_test
