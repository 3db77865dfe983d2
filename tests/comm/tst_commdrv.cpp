#include "CommDrv.h"
#include "Pty.h"
#include "TestEnv.h"

#include <QTest>

class TestCommDrv : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_GUILESS_MAIN(TestCommDrv)
#include "tst_commdrv.moc"
