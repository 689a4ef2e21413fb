// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/serial_port.h"

#include "core/data/services/instruments/serial_backend.h"
#include "tests/core/data/services/instruments/pty_serial_backend.h"
#include "tests/support/test_util.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Checks which device names pass as serial ports, and that a port which cannot be used comes back
// as an error text without a handle. The name rules are tried on a table and then through
// listSerialPorts(), with a test backend whose names are set by hand. Opening is tried with the
// system backend on a missing device and with the test backend on an ordinary file.
TEST(SerialPortNames, KeepAdaptersAndDropConsolesAndHeadsets)
{
    // The ttyS names need a number right after the S: "/dev/ttyS0" passes, "/dev/ttyS" and
    // "/dev/ttySX0" do not. Case matters too, as "/dev/ttys000" is refused.
    const std::pair<const char *, bool> rows[] = {
        {"/dev/cu.usbserial-A1B2", true},   {"/dev/tty.usbmodem14101", true}, {"/dev/cu.SLAB_USBtoUART", true},
        {"/dev/cu.wchusbserial1420", true}, {"/dev/ttyACM0", true},           {"/dev/ttyUSB0", true},
        {"/dev/cu.Serial-Port", true},      {"/dev/ttyS0", true},             {"", false},
        {"/dev/ttyAMA0", true},             {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", true},
        {"/dev/ttys000", false},            {"/dev/ttyS", false},             {"/dev/ttySX0", false},
        {"/dev/cu.Bluetooth-Incoming-Port", false}, {"/dev/cu.usb-Bluetooth", false},  // refusals win
        {"/dev/cu.wlan-debug", false},      {"/dev/tty.debug-console", false}, {"/dev/cu.Bose-QC35-serial", false},
        {"/dev/cu.AirPods-usb", false},
    };
    for (const auto &[name, usable] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(qf::isUsableSerialPort(QString::fromLatin1(name)), usable);
    }

    qf::test::PtySerialBackend backend;
    backend.names = {QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB1"), QStringLiteral("/dev/tty.debug-console"),
                     QStringLiteral("/dev/ttyACM0")};
    // Only the console is dropped, and the rest keep the backend's order.
    EXPECT_EQ(qf::listSerialPorts(backend), QStringList({QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB1"),
                                                         QStringLiteral("/dev/ttyACM0")}));
}

TEST(SerialPortOpen, FailuresComeBackAsErrorTexts)
{
    // The real library on a port that does not exist.
    const auto missing = qf::openSerialPort(qf::SerialBackend::system(), QStringLiteral("/dev/ttyUSB-qf-missing"), 4800);
    EXPECT_FALSE(missing.ok());
    EXPECT_FALSE(missing.handle);
    ASSERT_TRUE(missing.error);
    EXPECT_FALSE(missing.error->isEmpty());
    // "Success" is the Linux text for error number 0, so finding it would mean that the real cause
    // was lost.
    EXPECT_NE(*missing.error, QStringLiteral("Success"));

    // A device that opens but is not a terminal cannot be configured; it is closed again.
    qf::test::PtySerialBackend pty;
    const QString notATerminal = qf::test::tempDir() + QStringLiteral("/usbserial-file");
    // The file must exist, so that opening succeeds and the failure comes from configuring it.
    QFile file(notATerminal);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const auto unconfigurable = qf::openSerialPort(pty, notATerminal, 4800);
    EXPECT_FALSE(unconfigurable.ok());
    EXPECT_TRUE(unconfigurable.error);
    // One call shows that the name got as far as the backend and that the failed open was not
    // tried again.
    EXPECT_EQ(pty.openCalls, 1);

    // Closing without a handle must still complete as a task.
    EXPECT_TRUE(qf::test::runVoidTask(qf::closeSerialPort(nullptr)));
    (void)qf::listSerialPorts(qf::SerialBackend::system());  // whatever this machine has, it must not fail
}

}  // namespace
