/*
 * Turns each router's result and the run record into a line for the operator and one JSON document
 * for a script, and supplies the timestamps and names both use. The JSON keeps keys in insertion
 * order, writes null for empty texts, unset times, a running exit status and no signal, and rounds
 * seconds to milliseconds.
 */
#include "cli/UpdateSummary.h"

#include "net/ReportWords.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>

namespace {

using Json = nlohmann::ordered_json;

// Whole milliseconds, divided rather than multiplied so that 0.013 prints as 0.013.
double Milliseconds(double dSeconds) {
    // Example: 0.01349 s gives round(13.49) = 13, then 13 / 1000 = 0.013.
    return std::round(dSeconds * 1000.0) / 1000.0;
}

Json TextOrNull(const std::string& strText) {
    return strText.empty() ? Json(nullptr) : Json(strText);
}

Json SecondsOrNull(double dSeconds) {
    // A negative time means not seen: -1 becomes null.
    return dSeconds < 0 ? Json(nullptr) : Json(Milliseconds(dSeconds));
}

const char* RunStateName(ERunState eState) {
    switch (eState) {
    case ERunState::Starting:
        return "starting";
    case ERunState::Running:
        return "running";
    case ERunState::Ended:
        return "ended";
    case ERunState::Interrupted:
        return "interrupted";
    }
    // Reached only for a value outside the enumerators.
    return "running";
}

} // namespace

std::string SignalName(int nSignal) {
    switch (nSignal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal " + std::to_string(nSignal);
    }
}

std::string UtcNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // The millisecond part, 0 to 999, of the same instant the seconds come from.
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    // gmtime_r gives UTC, and fills the caller's struct instead of a shared one.
    gmtime_r(&seconds, &utc);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(millis));
    return text;
}

const char* OutcomeName(ERouterOutcome eOutcome) {
    switch (eOutcome) {
    case ERouterOutcome::Pending:
        return "pending";
    case ERouterOutcome::Running:
        return "running";
    case ERouterOutcome::Finished:
        return "finished";
    case ERouterOutcome::Failed:
        return "failed";
    case ERouterOutcome::Interrupted:
        return "interrupted";
    case ERouterOutcome::Skipped:
        return "skipped";
    case ERouterOutcome::NotBack:
        return "not_back";
    case ERouterOutcome::AlreadyFinished:
        return "already_finished";
    }
    return "pending";
}

std::string SummaryLine(const CRouterResult& result) {
    std::string outcome = OutcomeName(result.m_eOutcome);
    if (!result.m_strReason.empty())
        outcome += ": " + result.m_strReason;
    char tail[64];
    // Example: 1720313 bytes in 0.8149 s gives "  1720313 bytes  0.81 s".
    std::snprintf(tail, sizeof tail, "  %lu bytes  %.2f s", result.m_nBytes, result.m_dSeconds);
    std::string line = result.m_strAddress + "  " + outcome + tail;
    if (result.m_nRetransmissions > 0)
        line += "  " + std::to_string(result.m_nRetransmissions) + " resent (" +
                DurationWords(result.m_nRetransmissionWaitMs) + ")";
    // A restart seen back is reported in preference to m_bStayed; the seconds are cut to whole
    // milliseconds, so 4.1 s becomes 4100 ms.
    if (result.m_dBackAfter >= 0)
        line += "  back after " +
                std::string(DurationWords(static_cast<ULONGLONG>(result.m_dBackAfter * 1000)));
    else if (result.m_bStayed)
        line += "  did not seem to restart";
    // Only a router that ended in an earlier run shows its end time here.
    if (result.m_eOutcome == ERouterOutcome::AlreadyFinished && !result.m_strEnded.empty())
        line += "  ended " + result.m_strEnded;
    return line;
}

std::string SummaryJson(const std::vector<CRouterResult>& results, const CRunRecord& run,
                        const CFirmwareIdentity& image) {
    Json routers = Json::array();
    for (const CRouterResult& result : results) {
        Json router;
        router["address"] = result.m_strAddress;
        router["outcome"] = OutcomeName(result.m_eOutcome);
        router["reason"] = TextOrNull(result.m_strReason);
        // The error object is written only when m_bError is set, otherwise null.
        router["error"] = result.m_bError
                              ? Json{{"code", result.m_nErrorCode}, {"text", result.m_strErrorText}}
                              : Json(nullptr);
        router["bytes"] = result.m_nBytes;
        router["blocks"] = result.m_nBlocks;
        router["seconds"] = Milliseconds(result.m_dSeconds);
        router["retransmissions"] = result.m_nRetransmissions;
        router["started"] = TextOrNull(result.m_strStarted);
        router["ended"] = TextOrNull(result.m_strEnded);
        router["back_after"] = SecondsOrNull(result.m_dBackAfter);
        router["gone_after"] = SecondsOrNull(result.m_dGoneAfter);
        router["log_error"] = TextOrNull(result.m_strLogError);
        routers.push_back(router);
    }
    Json summary;
    summary["image"] = {
        {"size", image.nSize}, {"sha256", image.strSha256}, {"test_image", image.bTestImage}};
    summary["run"] = {
        {"state", RunStateName(run.m_eState)},
        {"started", TextOrNull(run.m_strStarted)},
        {"ended", TextOrNull(run.m_strEnded)},
        {"exit_status", run.m_nExitStatus < 0 ? Json(nullptr) : Json(run.m_nExitStatus)},
        {"signal", run.m_nSignal == 0 ? Json(nullptr) : Json(SignalName(run.m_nSignal))},
        {"log_error", TextOrNull(run.m_strWriteError)}};
    summary["routers"] = routers;
    // A router's error text is 8-bit and may be anything; nothing here may throw on it.
    return summary.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
