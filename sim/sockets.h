#pragma once

#include "unique_fd.h"

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qrv508sim {

// Non-blocking UDP socket. With `learn_local_address`, each datagram reports the local address
// it was meant for, so that an answer can leave from the router's own address.
UniqueFd open_udp(in_addr address, std::uint16_t port, bool learn_local_address,
                  std::string& error);
UniqueFd open_tcp_listener(in_addr address, std::uint16_t port, std::string& error);

struct Datagram {
    std::vector<std::uint8_t> bytes;
    sockaddr_in from{};
    std::optional<in_addr> local; // the address to answer from, when asked for
};

// One datagram, or nothing when none is waiting or the read failed.
std::optional<Datagram> receive_datagram(int fd);

// Sends from `source` when it is given (a socket bound to every address).
void send_datagram(int fd, std::span<const std::uint8_t> bytes, const sockaddr_in& to,
                   std::optional<in_addr> source = std::nullopt);

std::string to_string(const sockaddr_in& address);
bool same_endpoint(const sockaddr_in& a, const sockaddr_in& b);

} // namespace qrv508sim
