/*
 * Parses the command line and opens the simulated router. It then serves until a signal arrives
 * or, with once, until a transfer ends, prints the result as JSON, and saves the received image if
 * a path was given. The exit status is 2 for bad options, 1 when opening or saving fails, and 0
 * otherwise.
 */
#include "cli.h"
#include "engine.h"

#include <csignal>
#include <cstdio>
#include <fstream>

namespace {

qrv508sim::Engine* g_engine = nullptr;

void on_signal(int) {
    if (g_engine)
        g_engine->request_stop();
}

bool save(const std::string& path, const std::vector<std::uint8_t>& image) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char* argv[]) {
    std::string error;
    auto cli = qrv508sim::parse_cli(argc, argv, error);
    if (!cli) {
        std::fprintf(stderr, "qrv508-sim: %s\n%s", error.c_str(), qrv508sim::cli_usage());
        return 2;
    }
    if (cli->help) {
        std::fputs(qrv508sim::cli_usage(), stdout);
        return 0;
    }
    qrv508sim::Engine engine(cli->config);
    if (!engine.open(error)) {
        std::fprintf(stderr, "qrv508-sim: %s\n", error.c_str());
        return 1;
    }
    // g_engine is set only after open succeeds and is cleared when run returns, so a signal
    // outside that window does nothing.
    g_engine = &engine;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    engine.run(cli->once);
    g_engine = nullptr;

    std::printf("%s\n", qrv508sim::to_json(engine.result()).c_str());
    std::fflush(stdout);
    if (!cli->save_path.empty() && !save(cli->save_path, engine.image())) {
        std::fprintf(stderr, "qrv508-sim: cannot write %s\n", cli->save_path.c_str());
        return 1;
    }
    return 0;
}
