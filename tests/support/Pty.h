// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// What the kernel kept of the line settings, read from the master side.
struct PtyLine {
    std::uint32_t cflag = 0;
    std::uint32_t iflag = 0;
    std::uint32_t oflag = 0;
    std::uint32_t lflag = 0;
    std::uint32_t speed = 0; // bits per second, also for rates without a constant
    unsigned char startChar = 0;
    unsigned char stopChar = 0;
};

// A pseudo-terminal standing in for the instrument's end of a serial line:
// the program opens `devicePath()`, the test talks through the master.
class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool isValid() const { return m_master >= 0; }
    QString devicePath() const { return m_path; }

    // Reads what the program wrote until `count` bytes came or `timeoutMs`
    // passed; returns what arrived.
    QByteArray readExactly(qsizetype count, int timeoutMs = 2000);
    // Everything the program wrote that can be read within `quietMs`.
    QByteArray readAvailable(int quietMs = 50);
    bool write(const QByteArray& bytes);
    // How many bytes the program wrote that wait here, unread.
    qsizetype unreadBytes() const;

    // The line settings the kernel kept for the line.
    PtyLine lineSettings() const;

    // Hangs up the line as an unplugged adapter would.
    void closeMaster();

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};
