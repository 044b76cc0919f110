// --interface: two interfaces on one network, the router behind the second. The routes send
// everything for the network out of the first; pinned to the router's interface, the search
// and the update reach it, pinned to the other they cannot.
#include "ProgramRun.h"
#include "UpdateSupport.h"

#include "res/FirmwareIdentity.h"
#include "tests/support/EmbeddedImage.h"
#include "tests/support/OwnNetwork.h"
#include "tests/support/PeerHost.h"

#include <gtest/gtest.h>

namespace {

// The router's address lies on the /24 that both interfaces share.
const std::string kRouter = "192.168.1.1";

// lan0 and lan1 on 192.168.1.0/24, the router behind lan1.
bool TwoInterfacesOnOneNetwork(PeerHost& router, std::string* why) {
    // The && chain stops at the first step that fails, leaving that step's reason in why. lan0 and
    // lan1 get addresses on the same /24, and the router on lan1's peer starts last.
    return EnterOwnNetwork(why) && AddLink("lan0", "lan0p", "192.168.1.5/24", false, why) &&
           AddLink("lan1", "lan1p", "192.168.1.6/24", false, why) && router.Start(why);
}

// reached tells whether pinning to this interface should get through to the router behind lan1.
struct PinnedCase {
    const char* name;
    const char* interface;
    bool reached;
};

std::ostream& operator<<(std::ostream& out, const PinnedCase& c) {
    return out << c.name;
}

// Only lan1 has the router behind it, so pinning to lan0 must not reach it.
const PinnedCase kPinnedCases[] = {
    {"ThroughTheRoutersInterface", "lan1", true},
    {"ThroughTheOtherOne", "lan0", false},
};

class ThroughOneInterface : public testing::TestWithParam<PinnedCase> {};

TEST_P(ThroughOneInterface, SearchGoesThroughItAlone) {
    const PinnedCase& c = GetParam();
    PeerHost router("lan1p", kRouter + "/24", {});
    std::string why;
    ASSERT_TRUE(TwoInterfacesOnOneNetwork(router, &why)) << why;

    const ProgramResult result = RunProgram({"search", "--interface", c.interface});
    const std::string json = router.Finish();

    // When reached, the search exits 0 and prints the router's address alone. Otherwise it exits 1
    // with empty output.
    EXPECT_EQ(result.exitCode, c.reached ? 0 : 1) << result.err;
    EXPECT_EQ(result.out, c.reached ? kRouter + "\n" : "");
    if (!c.reached) {
        EXPECT_NE(result.err.find("movaran: no router answered the search within 10 seconds\n"),
                  std::string::npos)
            << result.err;
    }
    // The interface's own network broadcast, which its router has always been sent.
    EXPECT_EQ(JsonNumber(json, "probes"), c.reached ? 1 : 0) << json;
}

TEST_P(ThroughOneInterface, UpdateGoesThroughItAlone) {
    const PinnedCase& c = GetParam();
    ASSERT_TRUE(LoadEmbeddedImage());
    PeerHost router("lan1p", kRouter + "/24", {});
    std::string why;
    ASSERT_TRUE(TwoInterfacesOnOneNetwork(router, &why)) << why;

    ProgramRun run;
    run.args = {"update",
                "--interface",
                c.interface,
                "--user",
                "admin",
                "--password-file",
                PasswordFile(std::string("pinned-") + c.name, "admin\n"),
                kRouter};
    const ProgramResult result = RunProgram(run);
    const std::string json = router.Finish();

    EXPECT_EQ(result.exitCode, c.reached ? 0 : 1) << result.err;
    if (c.reached) {
        // The received image's sha256 and byte count must match the embedded firmware's identity.
        EXPECT_EQ(JsonText(json, "sha256"), GetFirmwareIdentity().strSha256) << json;
        EXPECT_EQ(JsonNumber(json, "bytes"), static_cast<long>(GetFirmwareIdentity().nSize))
            << json;
    } else {
        // Pinned to lan0, the update reports "host unreachable", and the router never sees a
        // transfer.
        EXPECT_NE(result.err.find("host unreachable"), std::string::npos) << result.err;
        EXPECT_EQ(JsonNumber(json, "transfers"), 0) << json;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ThroughOneInterface, testing::ValuesIn(kPinnedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InterfaceOption, AnInterfaceThatDoesNotExistIsABadArgument) {
    for (const char* command : {"search", "update"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args = {command, "--interface", "nosuch0"};
        // update also gets a user and an address, so the interface is its only bad argument.
        if (std::string(command) == "update")
            args.insert(args.end(), {"--user", "admin", "127.0.0.1"});
        const ProgramResult result = RunProgram(args);
        // Exit status 2, with the message followed directly by the usage text.
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_TRUE(result.err.starts_with("movaran: no network interface named nosuch0\nUsage:"))
            << result.err;
    }
}

} // namespace
