// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/serial_port.h"

#include "core/data/services/instruments/serial_backend.h"

#include <QRegularExpression>
#include <QThread>

#include <QCoro/QCoroSignal>

#include <algorithm>

namespace qf {

namespace {
// Opens serial ports, reads them on a worker thread and closes them once that worker has left.
// openSerialPort filters the name, opens and configures the device and returns a handle whose
// reader is idle until start(). The worker then loops over wait, count and read, and posts each
// chunk to the reader's own thread as a queued call. cancel() sets two flags: one that the worker
// polls, and one that mutes calls already queued. closeSerialPort awaits workerGone before it
// closes the device.
constexpr int kWaitSliceMs = 500;
// A larger backlog takes several rounds: of 100000 waiting bytes the first read asks for 65536,
// and the rest stays for the next round.
constexpr int kMaxChunkBytes = 64 * 1024;
}  // namespace

SerialReader::SerialReader(std::shared_ptr<SerialDevice> device) : m_device(std::move(device)) {}

SerialReader::~SerialReader()
{
    // Without the flag the worker would loop on and wait() would not return.
    m_stop->store(true);
    if (m_thread)
        m_thread->wait();
}

void SerialReader::start()
{
    // A reader runs once: a second start, or one after cancel(), does nothing.
    if (m_thread || m_cancelled)
        return;
    // The worker holds its own references: the port and the stop flag outlive nothing it uses,
    // and this object joins the thread before it goes.
    m_thread.reset(QThread::create([this, device = m_device, stop = m_stop] {
        QByteArray buffer;
        while (!stop->load()) {
            device->waitForInput(kWaitSliceMs);
            // The stop may have come during the wait, so the flag is read again before the port is
            // touched.
            if (stop->load())
                break;
            const int waiting = device->bytesWaiting();
            if (waiting == 0)
                continue;
            // A negative count skips the read and falls through to the failure branch: -1 is
            // reported as "serial read failed (-1)".
            int got = waiting;
            if (waiting > 0) {
                buffer.resize(std::min(waiting, kMaxChunkBytes));
                got = device->readAvailable(buffer.data(), int(buffer.size()));
            }
            if (got < 0) {
                const QString error = QStringLiteral("serial read failed (%1)").arg(got);
                QMetaObject::invokeMethod(this, [this, error] {
                    // Tested when the queued call runs, not when it is posted, so a cancel() in
                    // between silences it. It also keeps m_cancelled on the reader's thread, where
                    // it needs no lock.
                    if (!m_cancelled)
                        Q_EMIT failed(error);
                }, Qt::QueuedConnection);
                break;
            }
            if (got == 0)
                continue;
            // A read may return less than was asked for; the rest of the buffer is then not input
            // and is cut off.
            QByteArray bytes = buffer.left(got);
            QMetaObject::invokeMethod(this, [this, bytes = std::move(bytes)] {
                if (!m_cancelled)
                    Q_EMIT chunk(bytes);
            }, Qt::QueuedConnection);
        }
    }));
    // Queued to the same receiver as the chunks, so it is handled after the chunks and the failure
    // posted before it.
    connect(m_thread.get(), &QThread::finished, this, [this] {
        m_workerGone = true;
        Q_EMIT workerGone();
    }, Qt::QueuedConnection);
    m_thread->start();
}

void SerialReader::cancel()
{
    m_cancelled = true;
    m_stop->store(true);
}

QCoro::Task<void> SerialReader::close()
{
    cancel();
    // Without a worker, or after its end was reported, workerGone will not come again and awaiting
    // it would hang.
    if (!m_thread || m_workerGone)
        co_return;
    co_await qCoro(this, &SerialReader::workerGone);
}

// m_reader is declared after m_device and so destroyed first: a handle dropped without
// closeSerialPort still joins the worker before it lets go of the port.
SerialHandle::SerialHandle(std::shared_ptr<SerialDevice> device, std::unique_ptr<SerialReader> reader)
    : m_device(std::move(device)), m_reader(std::move(reader))
{
}

SerialHandle::~SerialHandle() = default;

SerialOpenResult openSerialPort(SerialBackend &backend, const QString &deviceName, int baudRate)
{
    SerialOpenResult result;
    if (!isUsableSerialPort(deviceName)) {
        result.error = QStringLiteral("Unsupported serial device: ") + deviceName;
        return result;
    }
    SerialBackend::Opened opened = backend.openForReading(deviceName);
    if (!opened.device) {
        result.error = opened.error.isEmpty() ? QStringLiteral("open failed") : opened.error;
        return result;
    }
    std::shared_ptr<SerialDevice> device = std::move(opened.device);
    if (const auto error = device->configure(baudRate)) {
        device->close();
        result.error = *error;
        return result;
    }
    auto reader = std::make_unique<SerialReader>(device);
    result.stream = reader.get();
    result.handle = std::make_unique<SerialHandle>(std::move(device), std::move(reader));
    return result;
}

// The handle lives in the coroutine's frame, which keeps reader and device alive until the wait is
// over.
QCoro::Task<void> closeSerialPort(std::unique_ptr<SerialHandle> handle)
{
    if (!handle)
        co_return;
    // The port is closed only once the worker has left it; closing under a waiting read would
    // pull the port out from under the worker.
    co_await handle->m_reader->close();
    if (handle->m_device->isOpen())
        handle->m_device->close();
}

bool isUsableSerialPort(const QString &deviceName)
{
    // The word lists are matched in lower case, the Linux patterns against the name as given.
    // Refused words are tried first and win: "/dev/cu.Bose-USB" is dropped although it contains
    // "usb".
    const QString name = deviceName.toLower();
    static const char *const refused[] = {"bluetooth", "wlan-debug", "debug-console", "incoming-port", "bose", "airpods"};
    for (const char *word : refused)
        if (name.contains(QLatin1String(word)))
            return false;
    // Linux names its UARTs and adapters so, case and all: "/dev/ttys000" is a macOS terminal.
    static const QRegularExpression linuxPort(QStringLiteral("^/dev/tty(S|AMA|USB|ACM)[0-9]+$"));
    if (linuxPort.match(deviceName).hasMatch() || deviceName.startsWith(QLatin1String("/dev/serial/by-id/")))
        return true;
    static const char *const kept[] = {"usb", "usbserial", "usbmodem", "slab", "wchusb", "acm", "serial"};
    for (const char *word : kept)
        if (name.contains(QLatin1String(word)))
            return true;
    return false;
}

QStringList listSerialPorts(SerialBackend &backend)
{
    QStringList usable;
    const auto names = backend.portNames();
    if (!names)
        return usable;
    for (const QString &name : *names)
        if (isUsableSerialPort(name))
            usable.append(name);
    return usable;
}

}  // namespace qf
