#include "cli/UpdateSummary.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

namespace {

// Whole milliseconds, divided rather than multiplied so that 0.013 prints as 0.013.
double Milliseconds(double dSeconds) {
    return std::round(dSeconds * 1000.0) / 1000.0;
}

} // namespace

std::string SummaryLine(const CRouterResult& result) {
    const std::string outcome = result.m_bFinished ? "finished" : "failed: " + result.m_strReason;
    char tail[64];
    std::snprintf(tail, sizeof tail, "  %lu bytes  %.2f s", result.m_nBytes, result.m_dSeconds);
    return result.m_strAddress + "  " + outcome + tail;
}

std::string SummaryJson(const std::vector<CRouterResult>& results, const CFirmwareIdentity& image) {
    nlohmann::ordered_json routers = nlohmann::ordered_json::array();
    for (const CRouterResult& result : results) {
        nlohmann::ordered_json router;
        router["address"] = result.m_strAddress;
        router["outcome"] = result.m_bFinished ? "finished" : "failed";
        router["reason"] = result.m_bFinished ? nlohmann::ordered_json(nullptr)
                                              : nlohmann::ordered_json(result.m_strReason);
        router["bytes"] = result.m_nBytes;
        router["blocks"] = result.m_nBlocks;
        router["seconds"] = Milliseconds(result.m_dSeconds);
        router["retransmissions"] = result.m_nRetransmissions;
        routers.push_back(router);
    }
    nlohmann::ordered_json summary;
    summary["image"] = {
        {"size", image.nSize}, {"sha256", image.strSha256}, {"test_image", image.bTestImage}};
    summary["routers"] = routers;
    // Router text is 8-bit; a reason never holds it, but nothing here may throw on it.
    return summary.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}
