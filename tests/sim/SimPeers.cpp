/*
 * Helpers shared by the simulator tests: a fast configuration, a reproducible image and its
 * SHA-256, temporary files, a small TFTP uploader built on UdpPeer, a TCP client for the login
 * service, a bounded shell runner, and the command-line parse. Every wait runs against a
 * steady-clock deadline; wait_readable turns the time left into a poll timeout, and read_once,
 * read_until and closed_within are all built on it. upload and the login tests drive the simulator
 * as a client would, checking only the bytes that come back.
 */
#include "SimPeers.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

namespace simtest {

namespace {

using Clock = std::chrono::steady_clock;

// The time left is rounded up to whole milliseconds, so a deadline less than 1 ms away still waits
// rather than spinning. A deadline already past becomes 0, and poll then returns at once. The
// result is poll's own: above 0 when readable, 0 on timeout, below 0 on error.
int wait_readable(int fd, Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
}

} // namespace

// A 200 ms resend interval and a 1 s linger keep the tests short; every other field keeps its
// default.
qrv508sim::SimConfig quick_config(const std::string& address) {
    qrv508sim::SimConfig config;
    config.address = address;
    config.resend_interval = std::chrono::milliseconds(200);
    config.linger = std::chrono::milliseconds(1000);
    return config;
}

// The fixed seed makes the bytes the same on every call. A shorter image is therefore the start of
// a longer one. Each byte is the low 8 bits of one generator output.
Bytes test_image(std::size_t size) {
    Bytes image(size);
    std::mt19937 random(20240508);
    for (auto& byte : image)
        byte = static_cast<std::uint8_t>(random());
    return image;
}

// A one-shot digest, written as lowercase hex with two characters per byte: 32 bytes become 64
// characters. pair holds the two digits and their NUL.
std::string sha256_of(const Bytes& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

// mkstemp creates a uniquely named file; its descriptor is closed and the path reopened as a
// stream. Failure returns an empty path. Removing the file is the caller's job.
std::string write_temp_file(const Bytes& bytes) {
    char path[] = "/tmp/qrv508-sim-test-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return {};
    ::close(fd);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
}

UploadOutcome upload(UdpPeer& peer, const std::string& address, const Bytes& image,
                     std::uint32_t block_size,
                     const std::vector<std::pair<std::string, std::string>>& options,
                     std::chrono::milliseconds patience) {
    UploadOutcome outcome;
    // The WRQ goes to port 69, and the reply's source becomes the transfer port for all DATA.
    peer.send(endpoint(address, 69), wrq(options));
    auto answer = peer.receive(patience);
    if (!answer)
        return outcome;
    outcome.answered = true;
    outcome.answer = answer->bytes;
    const sockaddr_in port = answer->from;
    const std::uint16_t opcode = field16(answer->bytes, 0);
    // Only an OACK, or an ACK of block 0, starts the data. Any other reply, such as an ERROR, ends
    // the upload with the reply stored in answer.
    if (opcode != 6 && !(opcode == 4 && field16(answer->bytes, 2) == 0))
        return outcome;
    // The count always includes a final short block. 12388 / 4096 = 3, plus 1, gives 4 blocks, the
    // last of 100 bytes. For 8192 bytes it gives 3 blocks, the last one empty, which TFTP needs to
    // mark the end.
    const std::size_t count = image.size() / block_size + 1;
    for (std::size_t block = 1; block <= count; ++block) {
        const std::size_t start = (block - 1) * block_size;
        const std::size_t length = std::min<std::size_t>(block_size, image.size() - start);
        const Bytes payload(image.begin() + static_cast<std::ptrdiff_t>(start),
                            image.begin() + static_cast<std::ptrdiff_t>(start + length));
        peer.send(port, data(static_cast<std::uint16_t>(block), payload));
        bool acknowledged = false;
        // Each block gets its own patience, so a transfer's total time grows with its block count.
        const auto deadline = Clock::now() + patience;
        while (!acknowledged && Clock::now() < deadline) {
            auto reply = peer.receive(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
            if (!reply)
                break;
            // The ACK of the previous block means the DATA was lost, so it is sent again. Anything
            // else is kept in extra for the test to inspect.
            if (reply->bytes == ack(static_cast<std::uint16_t>(block)))
                acknowledged = true;
            else if (reply->bytes == ack(static_cast<std::uint16_t>(block - 1)))
                peer.send(port, data(static_cast<std::uint16_t>(block), payload)); // as curl does
            else
                outcome.extra.push_back(std::move(*reply));
        }
        // The first block left unacknowledged ends the upload. blocks_acknowledged then tells how
        // far it got.
        if (!acknowledged)
            return outcome;
        ++outcome.blocks_acknowledged;
    }
    return outcome;
}

// If connect fails, the socket is closed and fd_ set to -1, the state the destructor checks.
TcpClient::TcpClient(const std::string& address, std::uint16_t port)
    : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const sockaddr_in to = endpoint(address, port);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

TcpClient::~TcpClient() {
    if (fd_ >= 0)
        ::close(fd_);
}

// MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE. The
// result is not checked.
void TcpClient::send(const std::string& text) const {
    ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
}

// A single recv of at most limit bytes. nullopt covers a timeout, an error and an orderly close,
// where recv returns 0.
std::optional<std::string> TcpClient::read_once(std::chrono::milliseconds within,
                                                std::size_t limit) const {
    if (wait_readable(fd_, Clock::now() + within) <= 0)
        return std::nullopt;
    std::string text(limit, '\0');
    const ssize_t count = ::recv(fd_, text.data(), text.size(), 0);
    if (count <= 0)
        return std::nullopt;
    text.resize(static_cast<std::size_t>(count));
    return text;
}

// Text accumulates, starting from already, until the word appears, the deadline passes or a read
// fails. Whatever was gathered is returned, so the caller must check for the word itself.
std::string TcpClient::read_until(const std::string& word, std::chrono::milliseconds within,
                                  std::string already) const {
    std::string all = std::move(already);
    const auto deadline = Clock::now() + within;
    while (all.find(word) == std::string::npos && Clock::now() < deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        auto more = read_once(left);
        if (!more)
            break;
        all += *more;
    }
    return all;
}

// Any data that arrives is read and discarded. A recv of 0 or less means the peer closed or
// failed; silence until the deadline returns false.
bool TcpClient::closed_within(std::chrono::milliseconds within) const {
    const auto deadline = Clock::now() + within;
    char buffer[256];
    while (wait_readable(fd_, deadline) > 0) {
        const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
        if (count <= 0)
            return true;
    }
    return false;
}

// Output is discarded, and timeout bounds the run. Death by a signal gives -1; otherwise the exit
// status is returned.
int run_command(const std::string& command, int timeout_seconds) {
    const std::string bounded =
        "timeout " + std::to_string(timeout_seconds) + " " + command + " >/dev/null 2>&1";
    const int status = std::system(bounded.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace simtest

namespace simtest {

// The same argv construction as the command-line tests use, for callers outside that file.
std::optional<qrv508sim::CliOptions> parse_sim_words(std::vector<std::string> words,
                                                     std::string& error) {
    words.insert(words.begin(), "qrv508-sim");
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return qrv508sim::parse_cli(static_cast<int>(words.size()), argv.data(), error);
}

} // namespace simtest
