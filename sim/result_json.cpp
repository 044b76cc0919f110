/*
 * Renders a SimResult as one JSON object on a single line, built by string concatenation. quoted
 * escapes text, and the field overloads write name:value pairs. to_json walks the transfer
 * summary, the totals, the client error and the login in a fixed key order.
 */
#include "result.h"

#include <cstdio>

namespace qrv508sim {

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Serves every integer field, so an unset transfer_us prints as -1. The bool and string overloads
// are exact matches, so they win over this template and booleans print as true or false rather
// than 1 or 0.
template <typename Number> std::string field(const char* name, Number value) {
    return std::string("\"") + name + "\":" + std::to_string(value);
}

std::string field(const char* name, const std::string& value) {
    return std::string("\"") + name + "\":" + quoted(value);
}

std::string field(const char* name, bool value) {
    return std::string("\"") + name + "\":" + (value ? "true" : "false");
}

} // namespace

const char* to_string(TransferState state) {
    switch (state) {
    case TransferState::None:
        return "none";
    case TransferState::Running:
        return "running";
    case TransferState::Complete:
        return "complete";
    case TransferState::Refused:
        return "refused";
    case TransferState::Abandoned:
        return "abandoned";
    }
    // Reached only for a value outside the named enumerators, such as one cast from an integer.
    return "?";
}

const char* to_string(LoginOutcome outcome) {
    switch (outcome) {
    case LoginOutcome::None:
        return "none";
    case LoginOutcome::Incomplete:
        return "incomplete";
    case LoginOutcome::Accepted:
        return "accepted";
    case LoginOutcome::Refused:
        return "refused";
    }
    return "?";
}

std::string to_json(const SimResult& r) {
    const TransferSummary& t = r.transfer;
    std::string options = "{";
    for (const auto& [name, value] : t.options) {
        // A size above 1 means at least one pair already follows the opening brace, so a comma is
        // needed. An empty options list yields {}.
        if (options.size() > 1)
            options += ",";
        options += quoted(name) + ":" + quoted(value);
    }
    options += "}";

    std::string out = "{";
    out += field("state", std::string(to_string(t.state))) + ",";
    out += field("bytes", t.bytes) + ",";
    out += field("blocks", t.blocks) + ",";
    out += field("sha256", t.sha256) + ",";
    out += field("client", t.client) + ",";
    out += field("ack0", t.answered_with_ack0) + ",";
    out += "\"options\":" + options + ",";
    out += field("block_size", t.block_size) + ",";
    out += field("transfer_us", t.transfer_us) + ",";
    out += field("retransmissions", t.retransmissions) + ",";
    out += field("duplicates", t.duplicates) + ",";
    out += field("unexpected", t.unexpected) + ",";
    out += field("answer_resends", t.answer_resends) + ",";
    out += field("transfers", r.transfers) + ",";
    out += field("images", r.images) + ",";
    out += field("restarts", r.restarts) + ",";
    out += field("router_messages", r.router_messages) + ",";
    out += field("probes", r.probes) + ",";
    out += field("ready_packets", r.ready_packets) + ",";
    // Stays null until the client has sent an ERROR. After that, port reads server for an ERROR
    // sent to port 69 and transfer for one sent to the transfer's port.
    out += "\"client_error\":" +
           (r.client_error.sent
                ? "{" + field("code", r.client_error.code) + "," +
                      field("text", r.client_error.text) + "," +
                      field("port",
                            std::string(r.client_error.to_server_port ? "server" : "transfer")) +
                      "}"
                : std::string("null")) +
           ",";
    out += "\"login\":{" + field("outcome", std::string(to_string(r.login.outcome))) + "," +
           field("connections", r.login.connections) + "," + field("user", r.login.user) + "," +
           field("password", r.login.password) + "}";
    return out + "}";
}

} // namespace qrv508sim
