#include "UpdateSupport.h"

#include "res/FirmwareImage.h"
#include "tests/support/LoginWindow.h"
#include "tests/support/Operator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace movaran::test;

// The summary lines on standard error, after "Summary:".
std::vector<std::string> SummaryLines(const std::string& err) {
    const std::size_t at = err.find("Summary:\n");
    std::vector<std::string> lines;
    if (at == std::string::npos)
        return lines;
    std::istringstream in(err.substr(at + 9));
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The line's start: address, outcome and bytes; the time varies.
std::string SummaryStart(const std::string& address, const std::string& reason,
                         unsigned long bytes) {
    return address + "  " + (reason.empty() ? "finished" : "failed: " + reason) + "  " +
           std::to_string(bytes) + " bytes  ";
}

// The text as standard output shows it when more than one router writes: every line, the
// last one too if unfinished, starts with the router's address.
std::string Prefixed(const std::string& address, const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        out += address + ": " + text.substr(at, next - at);
        at = next;
    }
    return out;
}

bool ImageArrivedWhole(const SimProcess& router) {
    const std::vector<unsigned char> image = router.SavedImage();
    return image.size() == g_nFirmwareSize &&
           std::equal(image.begin(), image.end(), g_pFirmwareImage);
}

// The window's log of one update of a simulated router, as the operator sees it.
std::string WindowLog(const std::string& address, const std::vector<std::string>& simOptions,
                      bool finishes) {
    SimProcess router(address, simOptions);
    std::string why;
    EXPECT_TRUE(router.Start(&why)) << why;
    std::string log;
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        Operator person(window, {Type("admin"), Type("admin")});
        PressUpdate(window, address.c_str());
        EXPECT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }, 60000));
        log = Log(window);
    });
    router.Finish();
    EXPECT_EQ(ImageArrivedWhole(router), finishes);
    return log;
}

std::string PasswordFile(const std::string& name, const std::string& content) {
    const std::string path = TempPath(name);
    WriteFile(path, content);
    return path;
}

std::vector<std::unique_ptr<SimProcess>>
StartSimProcesses(const std::vector<std::string>& addresses,
                  const std::vector<std::string>& options) {
    std::vector<std::unique_ptr<SimProcess>> sims;
    for (const std::string& address : addresses) {
        sims.push_back(std::make_unique<SimProcess>(address, options));
        std::string why;
        EXPECT_TRUE(sims.back()->Start(&why)) << why;
    }
    return sims;
}
