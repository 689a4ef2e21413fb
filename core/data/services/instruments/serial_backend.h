// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace qf {

// One serial port opened for reading. The reader's worker thread calls waitForInput,
// bytesWaiting and readAvailable; the main loop configures and closes it, and only once the
// worker has stopped.
class SerialDevice {
public:
    virtual ~SerialDevice();  // closes the port when still open and releases it

    // 8 data bits, no parity, 1 stop bit, no flow control; the error text on failure.
    virtual std::optional<QString> configure(int baudRate) = 0;
    // Returns once bytes may be waiting, or after timeoutMs.
    virtual void waitForInput(int timeoutMs) = 0;
    // The count of received bytes waiting; negative when the port failed.
    virtual int bytesWaiting() = 0;
    // Reads up to size bytes without blocking; the count read, negative when the port failed.
    virtual int readAvailable(char *buffer, int size) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
};

// Where serial ports come from: libserialport on a real machine; tests hand in a
// pseudo-terminal backend, which the library cannot open.
class SerialBackend {
public:
    struct Opened {
        std::unique_ptr<SerialDevice> device;
        QString error;  // set when device is null
    };

    virtual ~SerialBackend();

    // The system's port names in the library's order; none when listing failed.
    virtual std::optional<QStringList> portNames() = 0;
    // Opens the named port for reading only. The error is the library's last message, or
    // "open failed" when it has none.
    virtual Opened openForReading(const QString &name) = 0;

    // The libserialport backend. Stateless, so sharing it hides no state.
    static SerialBackend &system();
};

}  // namespace qf
