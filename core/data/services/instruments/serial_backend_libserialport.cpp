// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/serial_backend.h"

#include <QDir>
#include <QThread>

#include <libserialport.h>

namespace qf {

// Serves serial ports through libserialport. openForReading hands out a port that is already open,
// configure sets the line and registers the receive event that waitForInput sleeps on, and the
// reader then waits, counts and reads. The device owns the port structure and the event set and
// frees both when it is destroyed. Errors are turned into text right after the failing call,
// before any cleanup call can replace the message.
SerialDevice::~SerialDevice() = default;
SerialBackend::~SerialBackend() = default;

namespace {

QString lastErrorOr(const char *fallback)
{
    char *message = sp_last_error_message();
    QString text = message ? QString::fromLocal8Bit(message).trimmed() : QString();
    // The message belongs to the library's allocator and must go back through its own function;
    // text already holds a copy.
    if (message)
        sp_free_error_message(message);
    // The library reads errno, which some failures leave at 0 ("Success").
    if (text.isEmpty() || text == QLatin1String("Success"))
        return QString::fromLatin1(fallback);
    return text;
}

class LibSerialPortDevice final : public SerialDevice {
public:
    explicit LibSerialPortDevice(sp_port *port) : m_port(port) {}
    ~LibSerialPortDevice() override
    {
        // sp_close still needs the port structure, so closing comes before sp_free_port. After an
        // earlier close() this does nothing, because m_open is false.
        close();
        if (m_events)
            sp_free_event_set(m_events);
        sp_free_port(m_port);
    }

    std::optional<QString> configure(int baudRate) override
    {
        sp_port_config *config = nullptr;
        if (sp_new_config(&config) != SP_OK)
            return lastErrorOr("configure failed");
        // The chain stops at the first refused setting. sp_set_config comes last, so a value
        // refused before it never reaches the port.
        const bool ok = sp_set_config_baudrate(config, baudRate) == SP_OK && sp_set_config_bits(config, 8) == SP_OK
                        && sp_set_config_parity(config, SP_PARITY_NONE) == SP_OK
                        && sp_set_config_stopbits(config, 1) == SP_OK
                        && sp_set_config_flowcontrol(config, SP_FLOWCONTROL_NONE) == SP_OK
                        && sp_set_config(m_port, config) == SP_OK;
        std::optional<QString> error;
        if (!ok)
            error = lastErrorOr("configure failed");
        sp_free_config(config);
        // A missing event set is no error: m_events stays null and waitForInput sleeps for the
        // whole timeout instead.
        if (!error && sp_new_event_set(&m_events) == SP_OK
            && sp_add_port_events(m_events, m_port, SP_EVENT_RX_READY) != SP_OK) {
            sp_free_event_set(m_events);
            m_events = nullptr;
        }
        return error;
    }

    void waitForInput(int timeoutMs) override
    {
        // Without an event set the wait would return at once and the reader would spin.
        if (!m_events || sp_wait(m_events, unsigned(timeoutMs)) != SP_OK)
            QThread::msleep(unsigned(timeoutMs));
    }
    int bytesWaiting() override { return sp_input_waiting(m_port); }
    int readAvailable(char *buffer, int size) override { return sp_nonblocking_read(m_port, buffer, size_t(size)); }
    bool isOpen() const override { return m_open; }
    void close() override
    {
        if (m_open)
            sp_close(m_port);
        m_open = false;
    }

private:
    sp_port *const m_port;
    sp_event_set *m_events = nullptr;
    bool m_open = true;
};

class LibSerialPortBackend final : public SerialBackend {
public:
    std::optional<QStringList> portNames() override
    {
        sp_port **ports = nullptr;
        if (sp_list_ports(&ports) != SP_OK)
            return std::nullopt;
        QStringList names;
        // The library ends its list with a null pointer.
        for (sp_port **p = ports; p && *p; ++p)
            names.append(QString::fromLocal8Bit(sp_get_port_name(*p)));
        sp_free_port_list(ports);
        // The stable names of USB adapters, which the library does not list.
        const QDir byId(QStringLiteral("/dev/serial/by-id"));
        // The entries are links to device nodes, which QDir counts as System and not as Files. A
        // missing directory gives an empty list.
        for (const QString &entry : byId.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
            names.append(byId.absoluteFilePath(entry));
        return names;
    }

    Opened openForReading(const QString &name) override
    {
        sp_port *port = nullptr;
        if (sp_get_port_by_name(name.toLocal8Bit().constData(), &port) != SP_OK || !port)
            return {nullptr, lastErrorOr("open failed")};
        if (sp_open(port, SP_MODE_READ) != SP_OK) {
            // The text is taken while the failed sp_open is still the last error, and only then is
            // the port freed.
            Opened failed{nullptr, lastErrorOr("open failed")};
            sp_free_port(port);
            return failed;
        }
        return {std::make_unique<LibSerialPortDevice>(port), {}};
    }
};

}  // namespace

SerialBackend &SerialBackend::system()
{
    static LibSerialPortBackend backend;
    return backend;
}

}  // namespace qf
