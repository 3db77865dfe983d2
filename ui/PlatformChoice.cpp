// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "PlatformChoice.h"

namespace {

// An empty value counts as unset, just like a missing variable.
bool isSet(const QProcessEnvironment& env, const QString& name)
{
    return !env.value(name).isEmpty();
}

// Either sign is enough: a Wayland socket name, or the session type given as wayland.
bool isWaylandSession(const QProcessEnvironment& env)
{
    return isSet(env, QStringLiteral("WAYLAND_DISPLAY"))
        || env.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland");
}

} // namespace

QList<std::pair<QByteArray, QByteArray>> startupEnvironment(const QProcessEnvironment& started)
{
    QList<std::pair<QByteArray, QByteArray>> set;
    // Only with DISPLAY set too, so that XWayland is there; for example, WAYLAND_DISPLAY=wayland-0
    // and DISPLAY=:0 give xcb;wayland.
    if (!isSet(started, QStringLiteral("QT_QPA_PLATFORM")) && isWaylandSession(started)
        && isSet(started, QStringLiteral("DISPLAY"))) {
        // Wayland itself if XWayland does not answer after all.
        set.push_back({"QT_QPA_PLATFORM", "xcb;wayland"});
    }
    // An empty value is replaced too.
    if (!isSet(started, QStringLiteral("QT_ENABLE_HIGHDPI_SCALING")))
        set.push_back({"QT_ENABLE_HIGHDPI_SCALING", "0"});
    return set;
}

void prepareStartupEnvironment()
{
    // qputenv overwrites, but only unset or empty variables are listed.
    for (const auto& [name, value] : startupEnvironment(QProcessEnvironment::systemEnvironment()))
        qputenv(name.constData(), value);
}
