// The upload to a TFTP server we did not write: Debian's tftpd-hpa.
#include "UploadSupport.h"
#include "tests/support/LoopbackOnly.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace movaran::test;
using namespace upload_test;

namespace {

const char* const kAddress = "127.0.3.50";

// Something listens on UDP kAddress:69 (written as /proc/net/udp writes it).
bool PortBound() {
    std::ifstream table("/proc/net/udp");
    std::string line;
    while (std::getline(table, line))
        if (line.find(" 3203007F:0045 ") != std::string::npos)
            return true;
    return false;
}

// tftpd-hpa on kAddress:69, serving a fresh directory, ended with the test.
class Tftpd {
public:
    explicit Tftpd(const std::filesystem::path& directory) {
        m_pid = ::fork();
        if (m_pid == 0) {
            // --foreground keeps its pid ours; --create lets a write make the file.
            ::execl("/usr/sbin/in.tftpd", "in.tftpd", "--foreground", "--listen", "--create",
                    "--user", "root", "--address", "127.0.3.50:69", "--secure", directory.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Tftpd() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // Still serving (it exits at once when it cannot).
    bool Running() { return m_pid > 0 && ::waitpid(m_pid, &m_status, WNOHANG) == 0; }
    int Status() const { return m_status; }

private:
    pid_t m_pid = -1;
    int m_status = 0;
};

TEST(UploadTftpd, WritesTheImageByteForByteAsTROUTERBIN) {
    if (::access("/usr/sbin/in.tftpd", X_OK) != 0)
        GTEST_FAIL() << "tftpd-hpa is not installed (scripts/install-deps test)";
    // Only loopback up: the test namespace of ./test, not this machine, whose loopback it changes.
    ASSERT_TRUE(OnlyLoopbackIsUp()) << "run it under ./test: it changes the loopback device";
    // It refuses to start in a namespace whose loopback has one address only.
    std::system("ip addr add 127.0.0.2/8 dev lo 2>/dev/null");

    char pattern[] = "/tmp/movaran-tftpd-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path directory = pattern;
    const Bytes& image = UseTestImage(1720313);
    {
        Tftpd server(directory);
        ASSERT_TRUE(WaitFor([&] { return !server.Running() || PortBound(); }, 10000));
        ASSERT_TRUE(server.Running()) << "tftpd-hpa ended with status " << server.Status();

        CFirmwareDlg dlg;
        RunModal(dlg, [&](QWidget* window) {
            BeginUpload(dlg, window, kAddress);
            ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }, 60000))
                << "log: " << Log(window);
            EXPECT_EQ(Log(window), "");
        });
    }

    std::ifstream written(directory / "TROUTER.BIN", std::ios::binary);
    const Bytes arrived{std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()};
    EXPECT_EQ(arrived.size(), image.size());
    EXPECT_TRUE(arrived == image) << "the image arrived changed";
    std::filesystem::remove_all(directory);
}

} // namespace
