#pragma once

// Small clients written for the tests alone: a TCP client for the login, a lock-step upload
// over the tests' shared UDP peer, and the test image. None of it is shared with the simulator.

#include "cli.h"
#include "config.h"
#include "tests/support/UdpPeer.h"

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simtest {

using namespace std::chrono_literals;

// The UDP peer and the packets it speaks are the tests' shared ones.
using tftp_peer::ack;
using tftp_peer::Bytes;
using tftp_peer::data;
using tftp_peer::Datagram;
using tftp_peer::endpoint;
using tftp_peer::field16;
using tftp_peer::rrq_probe;
using tftp_peer::texts;
using tftp_peer::UdpPeer;
using tftp_peer::wrq;

// A config serving on `address` with short timers, so that faults resolve fast.
qrv508sim::SimConfig quick_config(const std::string& address);

// Deterministic pseudo-random bytes, the size of the shipped image by default.
Bytes test_image(std::size_t size = 1720313);
std::string sha256_of(const Bytes& bytes);
std::string write_temp_file(const Bytes& bytes);

// Sends `image` in lock step after the answer to a WRQ, sending a block again when the ACK of the
// block before it comes again; stops at the first ACK that does not come within `patience`.
// Other datagrams, the repeated ACKs among them, are kept in `extra`.
struct UploadOutcome {
    bool answered = false;
    Bytes answer;
    std::uint32_t blocks_acknowledged = 0;
    std::vector<Datagram> extra; // datagrams other than the expected ACKs
};
UploadOutcome upload(UdpPeer& peer, const std::string& address, const Bytes& image,
                     std::uint32_t block_size,
                     const std::vector<std::pair<std::string, std::string>>& options,
                     std::chrono::milliseconds patience = 3s);

class TcpClient {
public:
    explicit TcpClient(const std::string& address, std::uint16_t port = 23);
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    void send(const std::string& text) const;
    // One read of at most `limit` bytes; nothing when none come within the time.
    std::optional<std::string> read_once(std::chrono::milliseconds within,
                                         std::size_t limit = 1024) const;
    // Reads until `already` and what follows hold `word`, or the time is up; returns them.
    std::string read_until(const std::string& word, std::chrono::milliseconds within,
                           std::string already = {}) const;
    // Whether the server closed the connection within the time.
    bool closed_within(std::chrono::milliseconds within) const;

private:
    int fd_ = -1;
};

// The simulator's command line read from these words (the program's name goes first).
std::optional<qrv508sim::CliOptions> parse_sim_words(std::vector<std::string> words,
                                                     std::string& error);

// Runs a command through the shell, bounded by `timeout` seconds; returns its exit status.
int run_command(const std::string& command, int timeout_seconds = 60);

} // namespace simtest
