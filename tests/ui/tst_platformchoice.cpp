// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "ui/PlatformChoice.h"

#include <QTest>

using Settings = QList<std::pair<QByteArray, QByteArray>>;

class TestPlatformChoice : public QObject {
    Q_OBJECT

private slots:
    void startupEnvironment_data();
    void startupEnvironment();
};

void TestPlatformChoice::startupEnvironment_data()
{
    QTest::addColumn<QStringList>("started");
    QTest::addColumn<Settings>("set");
    // The value names xcb first and wayland after it, a list of platforms that Qt tries in that
    // order.
    const std::pair<QByteArray, QByteArray> x11 = {"QT_QPA_PLATFORM", "xcb;wayland"};
    const std::pair<QByteArray, QByteArray> noQtScaling = {"QT_ENABLE_HIGHDPI_SCALING", "0"};

    // Taken together, the rows expect the X11 setting only when Wayland is named by
    // WAYLAND_DISPLAY or XDG_SESSION_TYPE, DISPLAY is not empty, and QT_QPA_PLATFORM is unset or
    // empty; Qt's scaling is turned off unless QT_ENABLE_HIGHDPI_SCALING holds a value.
    QTest::newRow("X11 session") << QStringList{"DISPLAY=:0"} << Settings{noQtScaling};
    QTest::newRow("Wayland with XWayland")
        << QStringList{"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0"} << Settings{x11, noQtScaling};
    QTest::newRow("Wayland session type with XWayland")
        << QStringList{"XDG_SESSION_TYPE=wayland", "DISPLAY=:1"} << Settings{x11, noQtScaling};
    QTest::newRow("Wayland without X11") << QStringList{"WAYLAND_DISPLAY=wayland-0"} << Settings{noQtScaling};
    QTest::newRow("Wayland, empty DISPLAY")
        << QStringList{"WAYLAND_DISPLAY=wayland-0", "DISPLAY="} << Settings{noQtScaling};
    QTest::newRow("platform chosen by the user")
        << QStringList{"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0", "QT_QPA_PLATFORM=wayland"} << Settings{noQtScaling};
    QTest::newRow("empty platform is no choice")
        << QStringList{"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0", "QT_QPA_PLATFORM="} << Settings{x11, noQtScaling};
    QTest::newRow("Qt scaling chosen by the user")
        << QStringList{"DISPLAY=:0", "QT_ENABLE_HIGHDPI_SCALING=1"} << Settings{};
    QTest::newRow("Qt scaling turned off by the user")
        << QStringList{"DISPLAY=:0", "QT_ENABLE_HIGHDPI_SCALING=0"} << Settings{};
    QTest::newRow("empty scaling is no choice")
        << QStringList{"DISPLAY=:0", "QT_ENABLE_HIGHDPI_SCALING="} << Settings{noQtScaling};
}

void TestPlatformChoice::startupEnvironment()
{
    QFETCH(QStringList, started);
    QFETCH(Settings, set);
    QProcessEnvironment environment;
    // Split at the first '=': "DISPLAY=" inserts DISPLAY with an empty value rather than leaving
    // it out.
    for (const QString& variable : started)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    // The leading :: reaches the free function that shares this slot's name; the comparison is of
    // an ordered list, so the platform setting must come before the scaling one.
    QCOMPARE(::startupEnvironment(environment), set);
}

QTEST_APPLESS_MAIN(TestPlatformChoice)
#include "tst_platformchoice.moc"
