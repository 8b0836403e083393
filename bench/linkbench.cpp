// Whole-process benchmark of the panel beside the bare Qt program.
//
//   linkbench <lantrel binary> <bare binary> [startup runs]
//
// Each program runs on Qt's offscreen platform with throw-away settings and is
// measured from outside, as the simulator-side script sees it:
//   - time from exec until a client on 127.0.0.1:10300 has its first line
//   - resident memory once serving
//   - CPU while idle for 10 s with a client connected
//   - CPU for 300,000 inbound status lines whose colours change on every line,
//     and resident memory afterwards
// Both programs listen on port 10300, so they run one after the other.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "loopback.h"

using Clock = std::chrono::steady_clock;

namespace {

struct Figures
{
    double startupMs = 0;
    double rssKiB = 0;
    double idleCpuMs = 0;
    double floodCpuMs = 0;
    double floodWallMs = 0;
    double rssAfterFloodKiB = 0;
};

pid_t spawn(const char *program, const std::string &configHome)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        // A panel of the user's own would otherwise make this one step aside.
        setenv("XDG_RUNTIME_DIR", configHome.c_str(), 1);
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0)
            dup2(devNull, STDERR_FILENO);
        execl(program, program, static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

bool readLine(int fd)
{
    char byte = 0;
    while (read(fd, &byte, 1) == 1) {
        if (byte == '\n')
            return true;
    }
    return false;
}

long statusKiB(pid_t pid, const char *field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    }
    return -1;
}

double cpuMs(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream fields(content.substr(content.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            utime = std::stoull(field);
        if (index == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
}

// Starts the program and returns the milliseconds until a client has its
// first line; the client stays connected in *client.
double startAndConnect(const char *program, const std::string &configHome, pid_t *pid, int *client)
{
    const auto start = Clock::now();
    *pid = spawn(program, configHome);
    for (;;) {
        *client = connectToPanel();
        if (*client >= 0)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    readLine(*client);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string floodLines(int count)
{
    // Every line changes its LED: each LED alternates between two colours.
    static const char *const cycle[] = {"1|1\n", "2|1\n", "0|VX2T|\n", "1|3\n", "2|2\n", "0|B738|\n"};
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += cycle[i % 6];
    return lines;
}

void waitUntilRead(int fd, pid_t pid)
{
    for (;;) {
        int unread = 0;
        ioctl(fd, SIOCOUTQ, &unread);
        if (unread == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The last bytes are read; wait until the program has also done its work.
    double before = cpuMs(pid);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const double now = cpuMs(pid);
        if (now == before)
            break;
        before = now;
    }
}

// Start-up of both programs, taken in turns so that whatever else the machine
// is doing weighs on both alike; the medians, in milliseconds.
std::pair<double, double> startupMedians(const char *first, const char *second, const std::string &configHome,
                                         int runs)
{
    std::vector<double> times[2];
    for (int run = 0; run < runs; ++run) {
        for (int which = 0; which < 2; ++which) {
            pid_t pid = 0;
            int client = -1;
            times[which].push_back(startAndConnect(which ? second : first, configHome, &pid, &client));
            close(client);
            stop(pid);
        }
    }
    for (std::vector<double> &list : times)
        std::sort(list.begin(), list.end());
    return {times[0][times[0].size() / 2], times[1][times[1].size() / 2]};
}

Figures measure(const char *program, const std::string &configHome)
{
    Figures figures;
    pid_t pid = 0;
    int client = -1;
    startAndConnect(program, configHome, &pid, &client);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    figures.rssKiB = statusKiB(pid, "VmRSS:");

    const double idleStart = cpuMs(pid);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    figures.idleCpuMs = cpuMs(pid) - idleStart;

    const std::string lines = floodLines(300000);
    const double floodStart = cpuMs(pid);
    const auto wallStart = Clock::now();
    size_t sent = 0;
    while (sent < lines.size()) {
        const ssize_t n = write(client, lines.data() + sent, lines.size() - sent);
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    waitUntilRead(client, pid);
    figures.floodWallMs = std::chrono::duration<double, std::milli>(Clock::now() - wallStart).count();
    figures.floodCpuMs = cpuMs(pid) - floodStart;
    figures.rssAfterFloodKiB = statusKiB(pid, "VmRSS:");

    close(client);
    stop(pid);
    return figures;
}

void row(const char *what, double panel, double bare, const char *goal)
{
    std::printf("%-44s %12.1f %12.1f %8.2f   %s\n", what, panel, bare, bare > 0 ? panel / bare : 0.0, goal);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: linkbench <lantrel> <bare> [startup runs]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
    char configTemplate[] = "/tmp/lantrel-bench-XXXXXX";
    const std::string configHome = mkdtemp(configTemplate);

    Figures panel = measure(argv[1], configHome);
    Figures bare = measure(argv[2], configHome);
    std::tie(panel.startupMs, bare.startupMs) = startupMedians(argv[1], argv[2], configHome, runs);

    std::printf("%-44s %12s %12s %8s   %s\n", "", "lantrel", "bare Qt", "ratio", "goal");
    row("start until first line at a client (ms)", panel.startupMs, bare.startupMs, "<= 1.10 x bare");
    row("resident memory once serving (KiB)", panel.rssKiB, bare.rssKiB, "<= bare + 4096 KiB");
    row("CPU idle 10 s, client connected (ms)", panel.idleCpuMs, bare.idleCpuMs, "0");
    row("CPU for 300,000 status lines (ms)", panel.floodCpuMs, bare.floodCpuMs, "<= 3 x bare");
    row("wall time for 300,000 status lines (ms)", panel.floodWallMs, bare.floodWallMs, "");
    row("resident memory after the lines (KiB)", panel.rssAfterFloodKiB, bare.rssAfterFloodKiB, "flat");
    std::printf("memory difference once serving: %+.0f KiB; growth over the lines: %+.0f KiB (bare %+.0f KiB)\n",
                panel.rssKiB - bare.rssKiB, panel.rssAfterFloodKiB - panel.rssKiB,
                bare.rssAfterFloodKiB - bare.rssKiB);
    std::string remove = "rm -rf '" + configHome + "'";
    return std::system(remove.c_str()) == 0 ? 0 : 1;
}
