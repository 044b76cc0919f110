#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qrv508sim {

enum class TransferState { None, Running, Complete, Refused, Abandoned };

// The latest write transfer; a new write request replaces it.
struct TransferSummary {
    TransferState state = TransferState::None;
    std::string client; // address:port of the sender of the write request
    std::uint64_t bytes = 0;
    std::uint32_t blocks = 0;
    std::string sha256; // of the bytes received so far, lower-case hex
    bool answered_with_ack0 = false;
    std::vector<std::pair<std::string, std::string>> options; // as the OACK stated them
    std::uint32_t block_size = 0;                             // the size the DATA blocks had
    std::int64_t transfer_us = -1; // write request's arrival to the first sending of the last ACK
    std::uint32_t retransmissions = 0; // the last stored block received again
    std::uint32_t duplicates = 0;      // an older block received again
    std::uint32_t unexpected = 0;      // a block ahead of the next one
    std::uint32_t answer_resends = 0;  // ACK or OACK re-sent because the next block was late
};

enum class LoginOutcome { None, Incomplete, Accepted, Refused };

struct LoginSummary {
    std::uint32_t connections = 0;
    LoginOutcome outcome = LoginOutcome::None; // of the latest connection
    std::string user;                          // as the latest connection sent them
    std::string password;
};

// An ERROR the client sent: to the transfer's port, or to port 69 (other than "Ready").
struct ClientError {
    bool sent = false;
    std::uint16_t code = 0;
    std::string text;
    bool to_server_port = false;
};

struct SimResult {
    TransferSummary transfer;
    ClientError client_error;          // the latest
    std::uint32_t transfers = 0;       // write requests accepted
    std::uint32_t images = 0;          // transfers that reached their last block
    std::uint32_t restarts = 0;        // times it went away after an image
    std::uint32_t router_messages = 0; // ERROR 65535 sent during transfers
    std::uint32_t probes = 0;          // read requests answered
    std::uint32_t ready_packets = 0;   // ERROR 0 received on port 69
    LoginSummary login;
};

const char* to_string(TransferState state);
const char* to_string(LoginOutcome outcome);

// One line of JSON, without the line end.
std::string to_json(const SimResult& result);

} // namespace qrv508sim
