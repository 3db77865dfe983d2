// velmorit-sim: a stand-in GDS-1062 on a pseudo-terminal (or a serial
// device given on the command line). Prints the device path first, then
// answers command lines until SIGINT or SIGTERM.

#include "Instrument.h"

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

struct Options {
    std::string device;
    long baud = 0;     // 0: as fast as the line takes
    long replyGapMs = 0; // 0: each reply in one burst
};

void Usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s [DEVICE] [--baud N] [--reply-gap MS]\n"
                 "  Without DEVICE a pseudo-terminal is made; its path is the first line printed.\n"
                 "  --baud N        pace the replies at N bit/s (10 bits a byte)\n"
                 "  --reply-gap MS  send each reply as two bursts MS milliseconds apart\n",
                 program);
}

bool ParseNumber(const char* text, long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= 0;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--baud" || arg == "--reply-gap") && i + 1 < argc) {
            long& target = arg == "--baud" ? options.baud : options.replyGapMs;
            if (!ParseNumber(argv[++i], target))
                return false;
        } else if (!arg.empty() && arg[0] != '-' && options.device.empty()) {
            options.device = arg;
        } else {
            return false;
        }
    }
    return true;
}

void MakeRaw(int fd)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
}

// One piece of a reply waiting to go out, and how long to wait before it.
struct Burst {
    std::string bytes;
    Clock::duration delay{};
};

class Line {
public:
    Line(int fd, const Options& options) : m_fd(fd), m_options(options) {}

    void Run()
    {
        while (!g_stop) {
            pollfd pfd{m_fd, POLLIN, 0};
            if (!m_out.empty() && Clock::now() >= m_nextWrite)
                pfd.events |= POLLOUT;
            const int ready = ::poll(&pfd, 1, TimeoutMs());
            if (ready < 0 && errno != EINTR)
                break;
            if (ready > 0 && (pfd.revents & POLLIN))
                Read();
            else if (ready > 0 && (pfd.revents & (POLLHUP | POLLERR)))
                std::this_thread::sleep_for(50ms); // nobody on the line; wait for the next
            if (!m_out.empty() && Clock::now() >= m_nextWrite)
                Write();
        }
    }

private:
    int TimeoutMs() const
    {
        if (m_out.empty())
            return 100;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(m_nextWrite - Clock::now());
        return int(std::max<long long>(0, std::min<long long>(wait.count(), 100)));
    }

    void Read()
    {
        char buffer[4096];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0) {
            // EIO while the other side has the line closed: not the end.
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                std::this_thread::sleep_for(50ms);
            return;
        }
        for (const std::string& command : m_splitter.Feed(std::string_view(buffer, std::size_t(n)))) {
            if (auto reply = sim::ReplyTo(command))
                Queue(std::move(*reply));
        }
    }

    void Queue(std::string reply)
    {
        const bool wasIdle = m_out.empty();
        if (m_options.replyGapMs > 0 && reply.size() > 1) {
            const std::size_t half = reply.size() / 2;
            m_out.push_back({reply.substr(0, half), {}});
            m_out.push_back({reply.substr(half), std::chrono::milliseconds(m_options.replyGapMs)});
        } else {
            m_out.push_back({std::move(reply), {}});
        }
        if (wasIdle)
            m_nextWrite = Clock::now() + m_out.front().delay;
    }

    void Write()
    {
        Burst& head = m_out.front();
        std::size_t count = head.bytes.size() - m_sent;
        if (m_options.baud > 0)
            count = std::min<std::size_t>(count, std::size_t(std::max<long>(1, m_options.baud / 1000)));
        const ssize_t n = ::write(m_fd, head.bytes.data() + m_sent, count);
        if (n <= 0)
            return;
        m_sent += std::size_t(n);
        m_nextWrite = Clock::now();
        if (m_options.baud > 0)
            m_nextWrite += std::chrono::microseconds(n * 10'000'000LL / m_options.baud);
        if (m_sent == head.bytes.size()) {
            m_out.pop_front();
            m_sent = 0;
            if (!m_out.empty())
                m_nextWrite += m_out.front().delay;
        }
    }

    int m_fd;
    const Options& m_options;
    sim::CommandSplitter m_splitter;
    std::deque<Burst> m_out;
    std::size_t m_sent = 0;
    Clock::time_point m_nextWrite = Clock::now();
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage(argv[0]);
        return 2;
    }

    int fd = -1;
    int keptOpen = -1;
    std::string path = options.device;
    if (path.empty()) {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&fd, &slave, name, nullptr, nullptr) != 0) {
            std::perror("openpty");
            return 1;
        }
        // Holding the slave open keeps the line alive while the program
        // closes and reopens its end, as its port probe does.
        MakeRaw(slave);
        keptOpen = slave;
        path = name;
    } else {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0) {
            std::perror(path.c_str());
            return 1;
        }
        MakeRaw(fd);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    struct sigaction action {};
    action.sa_handler = OnSignal;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::printf("%s\n", path.c_str());
    std::fflush(stdout);

    Line line(fd, options);
    line.Run();

    ::close(fd);
    if (keptOpen >= 0)
        ::close(keptOpen);
    return 0;
}
