// Whole-process benchmark of the panel beside the bare Qt program.
//
//   linkbench <lantrel binary> <bare binary> [rounds] [starts per round]
//
// Three programs are measured from outside, as the simulator-side script sees
// them, on whatever display the environment gives (run.sh uses Xvfb): the
// panel, bare as Qt programs run by default, and bare without Qt's OpenGL
// integration (QT_XCB_GL_INTEGRATION=none). Each round starts each program in
// turn, so that whatever else the machine does weighs on all alike, and
// takes from each:
//   - time from exec until a client on loopback has its first line
//   - resident memory once serving
//   - CPU for 300,000 inbound status lines whose colours change on every line
//   - the time from a real click (XTEST, through xdotool) until the line
// The figures are the medians of the rounds. A single start varies by a
// fifth either way with what the machine does meanwhile, too much for a
// median of a few rounds to judge a tenth, so each round also starts each
// program a few more times (5 in all by default, in turn as well) and the
// start figure is the median of all of them. CPU is the tasks' time on the
// CPU in ns (/proc/PID/task/*/schedstat): clock ticks are 10 ms, too coarse.
// Idle CPU is taken once, over 5 s with a client connected.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "loopback.h"

extern char **environ;

using Clock = std::chrono::steady_clock;

namespace {

const unsigned short BenchPort = 10391;

struct Program
{
    const char *name;
    const char *path;
    bool lean; // QT_XCB_GL_INTEGRATION=none for bare
    bool panel;
};

struct Sample
{
    double startupMs = 0;
    double rssKiB = 0;
    double floodCpuMs = 0;
    double clickMs = 0;
};

// The runtime folder of the programs measured: a folder of their own, so that
// a panel of the user's own does not make this one step aside, and in memory
// as a desktop's is (/run/user/UID is a tmpfs). On a disk, creating the
// single-instance lock and socket there costs milliseconds of syncing that
// no pilot's start pays.
std::string runtimeFolder;

pid_t spawn(const Program &program, const std::string &home)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
        setenv("PULSE_SERVER", "unix:/nonexistent", 1);
        if (program.lean)
            setenv("QT_XCB_GL_INTEGRATION", "none", 1);
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0)
            dup2(devNull, STDERR_FILENO);
        const std::string port = std::to_string(BenchPort);
        execl(program.path, program.path, "--port", port.c_str(), static_cast<char *>(nullptr));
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

long rssKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// Nanoseconds all the process's threads have spent on a CPU.
double cpuNs(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    if (DIR *dir = opendir(tasks.c_str())) {
        while (dirent *entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
            double onCpu = 0;
            if (schedstat >> onCpu)
                total += onCpu;
        }
        closedir(dir);
    }
    return total;
}

double startAndConnect(const Program &program, const std::string &home, pid_t *pid, int *client)
{
    const auto start = Clock::now();
    *pid = spawn(program, home);
    for (;;) {
        *client = connectToPanel(BenchPort);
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

// Until the program has read everything and done its work.
void waitUntilDone(int fd, pid_t pid)
{
    for (;;) {
        int unread = 0;
        ioctl(fd, SIOCOUTQ, &unread);
        if (unread == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    double before = cpuNs(pid);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const double now = cpuNs(pid);
        if (now - before < 100000) // less than 0.1 ms in 100 ms: done
            break;
        before = now;
    }
}

// A real click through the X server, then the time until the line arrives.
double clickMs(int client, bool panel)
{
    // The panel's right knob, or anywhere on bare's window; both at 0,0.
    const char *const arguments[] = {"xdotool", "mousemove", panel ? "112" : "60", panel ? "65" : "40",
                                     "click", "1", nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, const_cast<char **>(arguments), environ) != 0)
        return -1;
    readLine(client);
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    int status = 0;
    waitpid(pid, &status, 0);
    return elapsed;
}

// One more start, measured and ended at once.
double startOnly(const Program &program, const std::string &home)
{
    pid_t pid = 0;
    int client = -1;
    const double ms = startAndConnect(program, home, &pid, &client);
    close(client);
    stop(pid);
    return ms;
}

Sample measureOnce(const Program &program, const std::string &home)
{
    Sample sample;
    pid_t pid = 0;
    int client = -1;
    sample.startupMs = startAndConnect(program, home, &pid, &client);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sample.rssKiB = rssKiB(pid);

    std::vector<double> clicks;
    for (int i = 0; i < 9; ++i)
        clicks.push_back(clickMs(client, program.panel));
    std::sort(clicks.begin(), clicks.end());
    sample.clickMs = clicks[clicks.size() / 2];

    const std::string lines = floodLines(300000);
    const double before = cpuNs(pid);
    size_t sent = 0;
    while (sent < lines.size()) {
        const ssize_t n = write(client, lines.data() + sent, lines.size() - sent);
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    waitUntilDone(client, pid);
    sample.floodCpuMs = (cpuNs(pid) - before) / 1e6;
    close(client);
    stop(pid);
    return sample;
}

double idleCpuMs(const Program &program, const std::string &home)
{
    pid_t pid = 0;
    int client = -1;
    startAndConnect(program, home, &pid, &client);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double before = cpuNs(pid);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double idle = (cpuNs(pid) - before) / 1e6;
    close(client);
    stop(pid);
    return idle;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: linkbench <lantrel> <bare> [rounds] [starts per round]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    const int starts = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    char homeTemplate[] = "/tmp/lantrel-bench-XXXXXX";
    const std::string home = mkdtemp(homeTemplate);
    char runtimeTemplate[] = "/dev/shm/lantrel-bench-XXXXXX";
    runtimeFolder = mkdtemp(runtimeTemplate);

    const Program programs[3] = {{"panel", argv[1], false, true},
                                 {"bare", argv[2], false, false},
                                 {"bare, no GL", argv[2], true, false}};
    std::vector<Sample> samples[3];
    std::vector<double> startMs[3];
    for (int round = 0; round < rounds; ++round) {
        for (int start = 1; start < starts; ++start) {
            for (int which = 0; which < 3; ++which)
                startMs[which].push_back(startOnly(programs[which], home));
        }
        for (int which = 0; which < 3; ++which) {
            samples[which].push_back(measureOnce(programs[which], home));
            startMs[which].push_back(samples[which].back().startupMs);
        }
    }
    auto med = [&](int which, double Sample::*field) {
        std::vector<double> values;
        for (const Sample &sample : samples[which])
            values.push_back(sample.*field);
        return median(values);
    };

    std::printf("medians of %d interleaved rounds (starts: of %d, %d a round)\n", rounds, rounds * starts, starts);
    std::printf("%-40s %10s %10s %12s   %s\n", "", "panel", "bare", "bare, no GL", "panel against goal");
    auto printRow = [](const char *what, double panel, double bare, double lean) {
        std::printf("%-40s %10.1f %10.1f %12.1f", what, panel, bare, lean);
    };
    auto row = [&](const char *what, double Sample::*field) {
        printRow(what, med(0, field), med(1, field), med(2, field));
    };
    const double start[3] = {median(startMs[0]), median(startMs[1]), median(startMs[2])};
    printRow("start until first line (ms)", start[0], start[1], start[2]);
    std::printf("   %.2f x bare (<= 0.75), %.2f x no-GL bare (<= 1.10)\n", start[0] / start[1], start[0] / start[2]);
    row("resident memory once serving (KiB)", &Sample::rssKiB);
    std::printf("   %.2f x bare (<= 0.50), %+.0f KiB on no-GL bare (<= +3072)\n",
                med(0, &Sample::rssKiB) / med(1, &Sample::rssKiB), med(0, &Sample::rssKiB) - med(2, &Sample::rssKiB));
    row("CPU for 300,000 status lines (ms)", &Sample::floodCpuMs);
    std::printf("   %.2f x bare (<= 1.50)\n", med(0, &Sample::floodCpuMs) / med(1, &Sample::floodCpuMs));
    row("real click until the line (ms)", &Sample::clickMs);
    std::printf("   %.2f x bare (<= 1.10)\n", med(0, &Sample::clickMs) / med(1, &Sample::clickMs));
    const double idlePanel = idleCpuMs(programs[0], home);
    const double idleBare = idleCpuMs(programs[1], home);
    std::printf("%-40s %10.3f %10.3f %12s   (0)\n", "CPU idle 5 s, client connected (ms)", idlePanel, idleBare, "");
    // A pilot's bindings: a key, and a game controller that is not plugged in.
    const std::string bound = home + "/bound";
    const std::string setUp = "mkdir -p '" + bound + "/Brimwick' && printf '[Controls]\\nleftKnobUp=key:Ctrl+Shift+F9, "
                              "button:03000000de2800000000000000000000:4\\n' > '" + bound + "/Brimwick/Lantrel.conf'";
    if (std::system(setUp.c_str()) == 0) {
        std::printf("%-40s %10.3f %10s %12s   (0)\n", "  the same with keys and a controller bound",
                    idleCpuMs(programs[0], bound), "", "");
    }
    std::string remove = "rm -rf '" + home + "' '" + runtimeFolder + "'";
    return std::system(remove.c_str()) == 0 ? 0 : 1;
}
