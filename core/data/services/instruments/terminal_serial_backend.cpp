// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/terminal_serial_backend.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace qf {

namespace {

// Reads terminals and pseudo-terminals through plain file descriptors. openForReading opens the
// path non-blocking and gives the descriptor to a device that owns it, with -1 standing for
// closed. waitForInput polls and remembers a hang-up, which bytesWaiting then reports as -1, so
// that the reader ends with a failure when the other end is gone.
class TerminalDevice final : public SerialDevice {
public:
    explicit TerminalDevice(int fd) : m_fd(fd) {}
    ~TerminalDevice() override { close(); }

    std::optional<QString> configure(int baudRate) override
    {
        termios t{};
        if (::tcgetattr(m_fd, &t) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        ::cfmakeraw(&t);
        const speed_t speed = baudRate == 4800 ? B4800 : baudRate == 9600 ? B9600 : B38400;
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
        if (::tcsetattr(m_fd, TCSANOW, &t) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }

    void waitForInput(int timeoutMs) override
    {
        pollfd p{m_fd, POLLIN, 0};
        // A hang-up counts only without POLLIN: bytes still waiting are read first, and a later
        // poll finds the end.
        if (::poll(&p, 1, timeoutMs) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLIN))
            m_hungUp = true;
    }
    int bytesWaiting() override
    {
        int n = 0;
        if (m_hungUp || ::ioctl(m_fd, FIONREAD, &n) != 0)
            return -1;
        return n;
    }
    int readAvailable(char *buffer, int size) override
    {
        const ssize_t got = ::read(m_fd, buffer, size_t(size));
        // On a non-blocking descriptor EAGAIN means that nothing is waiting, which is no failure.
        if (got < 0)
            return errno == EAGAIN ? 0 : -1;
        return int(got);
    }
    bool isOpen() const override { return m_fd >= 0; }
    void close() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
    bool m_hungUp = false;
};

}  // namespace

SerialBackend::Opened TerminalSerialBackend::openForReading(const QString &name)
{
    ++openCalls;
    // O_NOCTTY keeps the opened terminal from becoming the controlling terminal of the process.
    const int fd = ::open(name.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {nullptr, QString::fromLocal8Bit(std::strerror(errno))};
    return {std::make_unique<TerminalDevice>(fd), {}};
}

}  // namespace qf
