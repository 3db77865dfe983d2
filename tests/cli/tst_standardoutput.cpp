// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "cli/StandardOutput.h"

#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TestStandardOutput : public QObject {
    Q_OBJECT

private slots:
    // With a standard stream closed, the program sees it as closed, and
    // the null device keeps its number from the next file opened.
    void closedStreamHeldWithNull_data()
    {
        QTest::addColumn<int>("fd");
        QTest::newRow("input") << STDIN_FILENO;
        QTest::newRow("output") << STDOUT_FILENO;
    }
    void closedStreamHeldWithNull()
    {
        QFETCH(int, fd);
        const auto isOpen = [fd] { return fd == STDIN_FILENO ? cli::standardInputOpen() : cli::standardOutputOpen(); };
        QVERIFY(isOpen());
        const int saved = ::dup(fd);
        QVERIFY(saved >= 0);
        ::close(fd);
        const bool closedSeen = !isOpen();
        const bool held = cli::holdWithNull(fd);
        struct stat onFd {};
        struct stat null {};
        const bool statted = ::fstat(fd, &onFd) == 0 && ::stat("/dev/null", &null) == 0;
        const int flags = ::fcntl(fd, F_GETFL);
        const bool reopened = isOpen();
        ::dup2(saved, fd);
        ::close(saved);

        QVERIFY(closedSeen);
        QVERIFY(held);
        QVERIFY(statted);
        QCOMPARE(onFd.st_rdev, null.st_rdev);
        QCOMPARE(flags & O_ACCMODE, fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        QVERIFY(reopened);
    }
};

QTEST_GUILESS_MAIN(TestStandardOutput)
#include "tst_standardoutput.moc"
