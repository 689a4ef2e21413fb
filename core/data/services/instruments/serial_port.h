// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>
#include <optional>

class QThread;

namespace qf {

class SerialBackend;
class SerialDevice;

// Reads one open port on a worker thread of its own: it waits up to 500 ms at a time for input,
// reads what is waiting without blocking and hands each chunk to the main loop. A failed read
// ends the worker with failed(); cancel() stops it and silences every signal. Lives on the main
// loop.
class SerialReader final : public QObject {
    Q_OBJECT
public:
    explicit SerialReader(std::shared_ptr<SerialDevice> device);
    // Stops the worker and waits for it (at most one wait slice) when close() was not awaited.
    ~SerialReader() override;

    void start();
    void cancel();
    // Cancels and completes once the worker has stopped touching the port.
    QCoro::Task<void> close();
    bool isRunning() const { return m_thread && !m_workerGone; }

Q_SIGNALS:
    void chunk(const QByteArray &bytes);
    void failed(const QString &error);
    void workerGone();

private:
    std::shared_ptr<SerialDevice> m_device;
    std::shared_ptr<std::atomic_bool> m_stop = std::make_shared<std::atomic_bool>(false);
    std::unique_ptr<QThread> m_thread;
    bool m_cancelled = false;
    bool m_workerGone = false;
};

// An open port with its reader.
class SerialHandle {
public:
    SerialHandle(std::shared_ptr<SerialDevice> device, std::unique_ptr<SerialReader> reader);
    ~SerialHandle();
    SerialReader &reader() const { return *m_reader; }

private:
    friend QCoro::Task<void> closeSerialPort(std::unique_ptr<SerialHandle> handle);
    std::shared_ptr<SerialDevice> m_device;
    std::unique_ptr<SerialReader> m_reader;
};

// Success means a handle, its reader's stream and no error. The reader is not started.
struct SerialOpenResult {
    std::unique_ptr<SerialHandle> handle;
    SerialReader *stream = nullptr;  // owned by the handle
    std::optional<QString> error;
    bool ok() const { return handle && stream && !error; }
};

// Refuses names that isUsableSerialPort rejects without touching the backend; never throws.
SerialOpenResult openSerialPort(SerialBackend &backend, const QString &deviceName, int baudRate);
// Closes the reader, waits for its worker to stop, then closes the port. Null does nothing.
QCoro::Task<void> closeSerialPort(std::unique_ptr<SerialHandle> handle);
// Keeps USB, ACM and other serial adapters; drops Bluetooth, debug-console and headset ports.
bool isUsableSerialPort(const QString &deviceName);
// The usable port names in the backend's order; empty when listing fails.
QStringList listSerialPorts(SerialBackend &backend);

}  // namespace qf
