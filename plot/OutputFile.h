// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QIODevice>
#include <QSaveFile>
#include <QString>

#include <memory>

// Whether two names lead to one file (through links too); for names not
// there yet, whether they are the same path.
bool isSameFile(const QString& a, const QString& b);

// Where velmorit-plot writes a picture or a table. A regular file, or a name
// that is not there yet, is written whole or not at all: beside it, then
// renamed over it. Anything else that exists (a device such as /dev/null, a
// FIFO, a link to one) is written through, as cp does, never replaced. "-"
// is standard output. A signal that ends the program before the commit
// leaves a replaced file as it was, with no temporary file beside it (see
// StopSignals.h).
//
// The bytes go to the descriptor with write(2) rather than through QFile,
// whose error text after a failed write may be "Unknown error": a failure
// keeps errno's own reason ("No space left on device").
class OutputFile : public QIODevice {
public:
    explicit OutputFile(const QString& path);
    ~OutputFile() override;

    // Opens the target for writing (a FIFO waits for its reader here).
    bool open(OpenMode mode = WriteOnly) override;
    bool isSequential() const override { return true; }
    // Everything written is in place: the rename done, the descriptor
    // closed. False with the reason otherwise; a regular file is then left
    // as it was.
    bool commit();

    // "cannot write <path>: <reason>", once something failed.
    QString message() const;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool fail(int error);

    QString m_path;
    std::unique_ptr<QSaveFile> m_replaced;  // for a regular file
    int m_unfinished = 0;                   // its temporary file, as the signal handler knows it
    int m_fd = -1;
    bool m_ownFd = false;
    QString m_reason;
};
