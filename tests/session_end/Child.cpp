/*
 * Starts a test's child process with the spec's command, environment, output files and signal
 * mask, and ties its life to the test process. The environment and both pointer arrays are built
 * before fork, so the child only redirects descriptors, sets its mask and executes.
 */
#include "Child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <map>

extern char** environ;

namespace {

// A map keeps one value per name, and later changes override earlier ones; the result comes out
// sorted by name.
std::vector<std::string> Environment(const std::vector<std::string>& changes) {
    std::map<std::string, std::string> vars;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t eq = text.find('=');
        if (eq != std::string::npos)
            vars[text.substr(0, eq)] = text.substr(eq + 1);
    }
    for (const std::string& change : changes) {
        const std::size_t eq = change.find('=');
        if (eq == std::string::npos)
            vars.erase(change);
        else
            vars[change.substr(0, eq)] = change.substr(eq + 1);
    }
    std::vector<std::string> list;
    for (const auto& [name, value] : vars)
        list.push_back(name + "=" + value);
    return list;
}

std::vector<char*> Pointers(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& word : words)
        pointers.push_back(word.data());
    // exec needs a null-terminated array.
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

pid_t SpawnChild(const ChildSpec& spec) {
    std::vector<std::string> words = spec.command;
    std::vector<std::string> vars = Environment(spec.environment);
    const std::vector<char*> argv = Pointers(words);
    const std::vector<char*> envp = Pointers(vars);
    // Read before fork so the child can tell whether its parent is still the test.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before prctl took effect is not covered by the death signal; this check
    // catches that case and exits with 126.
    if (getppid() != parent)
        _exit(126);
    const int output = open(spec.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int input = open("/dev/null", O_RDONLY);
    dup2(input, STDIN_FILENO);
    dup2(spec.stdoutFd >= 0 ? spec.stdoutFd : output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    if (spec.passFd >= 0)
        dup2(spec.passFd, 3);
    sigset_t set;
    sigemptyset(&set);
    if (spec.blockTermination) {
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGHUP);
    }
    sigprocmask(SIG_SETMASK, &set, nullptr);
    execvpe(argv[0], argv.data(), envp.data());
    // Reached only when execvpe fails.
    _exit(127);
}
