// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "DisplayCheck.h"

#if VELMORIT_HAS_XCB
#include <xcb/xcb.h>
#endif

namespace {

// The value of Qt's option `name` (-name VALUE, or --name VALUE), the last
// one given; nothing when it is not on the line.
QString qtOption(const QStringList& arguments, const QString& name)
{
    QString value;
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1Char('-') + name || arguments[i] == QLatin1String("--") + name)
            value = arguments[i + 1];
    }
    return value;
}

} // namespace

QString windowDisplayProblem(const QStringList& arguments, const QProcessEnvironment& environment)
{
#if !VELMORIT_HAS_XCB
    // Windows and macOS: one platform, always there.
    Q_UNUSED(arguments);
    Q_UNUSED(environment);
    return {};
#else
    QString platform = qtOption(arguments, QStringLiteral("platform"));
    if (platform.isEmpty())
        platform = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    QString display = qtOption(arguments, QStringLiteral("display"));
    const QString from = display.isEmpty() ? QStringLiteral("DISPLAY") : QStringLiteral("-display");
    if (display.isEmpty())
        display = environment.value(QStringLiteral("DISPLAY"));
    const bool wayland = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    if (platform.isEmpty() && display.isEmpty() && !wayland)
        return QStringLiteral("the window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set");
    // Another platform, others to fall back on ("xcb;wayland"), or Wayland
    // to try: Qt's own to find out.
    const QString first = platform.section(QLatin1Char(':'), 0, 0);
    if (!platform.isEmpty() && (first != QLatin1String("xcb") || platform.contains(QLatin1Char(';'))))
        return {};
    if (platform.isEmpty() && wayland)
        return {};
    if (display.isEmpty())
        return QStringLiteral("the window needs a display, and DISPLAY is not set");
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (error != 0)
        return QStringLiteral("cannot connect to the display %1 (%2)").arg(display, from);
    return {};
#endif
}
