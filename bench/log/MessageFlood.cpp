// Router messages (ERROR 65535) at a steady rate while the window appends each one to its log:
// what the kernel drops while the window is busy never reaches the log.
#include "Floods.h"

#include "ui/FirmwareDlg.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using clock_type = std::chrono::steady_clock;

// The same text starts every message sent and is what count_messages searches the log for.
constexpr const char* marker = "router message ";

// Port 69 of address, bound before the window sends its write request there.
int bind_router(const char* address) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(69);
    inet_pton(AF_INET, address, &at.sin_addr);
    // Binding fails if the address is not local or the port needs privileges. The function then
    // reports the failure and returns -1, and flood_messages returns zero figures.
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0)
        return fd;
    std::fprintf(stderr, "log_bench: cannot play the router on %s:69\n", address);
    if (fd >= 0)
        close(fd);
    return -1;
}

// Sends to whoever sent the write request.
void play_router(int fd, unsigned rate, double seconds, std::atomic<unsigned>& sent,
                 std::atomic<bool>& done) {
    sockaddr_in program{};
    socklen_t length = sizeof program;
    // Only the sender's address is kept from the request; its bytes are ignored.
    char request[600];
    if (recvfrom(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&program), &length) <
        0) {
        done = true;
        return;
    }
    const clock_type::time_point start = clock_type::now();
    // For example, 2000 a second for 30 s gives 60000 messages.
    const unsigned total = static_cast<unsigned>(rate * seconds);
    unsigned count = 0;
    std::string packet;
    while (count < total) {
        const double elapsed = std::chrono::duration<double>(clock_type::now() - start).count();
        // The number due by now, plus one so that a message goes out at time zero. At 2000 a
        // second, 0.25 s in, 501 are due, capped at the total. The rate is held by catching up to
        // this count, not by the sleep.
        const unsigned due = std::min(total, static_cast<unsigned>(elapsed * rate) + 1);
        for (; count < due; ++count) {
            char text[64];
            // The count is zero-padded to six digits, so message 42 reads "router message 000042"
            // followed by CR LF.
            std::snprintf(text, sizeof text, "%s%06u\r\n", marker, count);
            // Each packet is the same four header bytes, then the text and a terminating zero
            // byte.
            packet.assign("\x00\x05\xff\xff", 4);
            packet += text;
            packet += '\0';
            sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&program),
                   sizeof program);
        }
        // Published after each batch, so the count the caller reads is whole batches sent.
        sent = count;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    done = true;
}

unsigned count_messages(const std::string& log) {
    unsigned found = 0;
    // Searching again from at + 1 steps past each hit. Every occurrence in the pane's text is
    // counted.
    for (std::size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1))
        ++found;
    return found;
}

} // namespace

message_figures flood_messages(const char* address, unsigned rate, double seconds) {
    message_figures figures;
    std::atomic<unsigned> sent{0};
    std::atomic<bool> done{false};
    // The router socket is bound before the window starts, so the write request has somewhere to
    // arrive.
    const int router_fd = bind_router(address);
    if (router_fd < 0)
        return figures;
    std::thread router(play_router, router_fd, rate, seconds, std::ref(sent), std::ref(done));

    CFirmwareDlg dlg;
    const clock_type::time_point start = clock_type::now();
    std::size_t last_length = 0;
    clock_type::time_point last_change = start;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const auto length =
            static_cast<std::size_t>(dlg.GetDlgItem(IDC_LOG)->GetWindowTextLength());
        // The time of the last change in the pane's length shows when the window has stopped
        // appending.
        if (length != last_length) {
            last_length = length;
            last_change = clock_type::now();
        }
        // Done once the router has stopped and the window has had a second of quiet.
        if (done && clock_type::now() - last_change > std::chrono::seconds(1)) {
            CString log;
            dlg.GetDlgItem(IDC_LOG)->GetWindowText(log);
            figures.delivered = count_messages(log);
            dlg.EndDialog(IDOK);
        }
    });
    // A zero-delay shot runs once DoModal's event loop is running, so the window exists when the
    // request is sent.
    QTimer::singleShot(0, [&] {
        DWORD router_address = 0;
        in_addr parsed{};
        inet_pton(AF_INET, address, &parsed);
        // The address is turned into host order before being passed to SendWriteRequest.
        router_address = ntohl(parsed.s_addr);
        dlg.EnableControls(false, false, false, true);
        dlg.m_uploadSocket.SendWriteRequest(router_address);
        // The pane is checked every 200 ms from now on.
        poll.start(200);
    });
    // Blocks until the poll ends the dialog, after the router has finished and a quiet second has
    // passed.
    dlg.DoModal();
    router.join();
    close(router_fd);
    figures.sent = sent;
    figures.seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    return figures;
}
