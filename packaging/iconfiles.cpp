// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// Writes the program's icon for the hicolor theme, DIR/NxN/apps/NAME.png for
// each size N, from the drawing that gives the window its icon, so the
// desktop shows the very same picture.

#include "ui/AppIcon.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QImageWriter>
#include <QSaveFile>

#include <cstdio>

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "velmorit_iconfiles: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Write the window's icon as DIR/NxN/apps/NAME.png for each size N, a whole multiple "
                       "of the drawing's side."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("dir"), QStringLiteral("The theme folder to write into."));
    parser.addPositionalArgument(QStringLiteral("name"), QStringLiteral("The icon's name, without .png."));
    parser.addPositionalArgument(QStringLiteral("sizes"), QStringLiteral("The sizes, in pixels."),
                                 QStringLiteral("N..."));
    parser.process(app);

    QStringList arguments = parser.positionalArguments();
    if (arguments.size() < 3)
        return fail(QStringLiteral("expected a folder, a name and at least one size (see --help)"));
    const QDir dir(arguments.takeFirst());
    const QString fileName = arguments.takeFirst() + QStringLiteral(".png");
    const QImage icon = appIconImage();

    for (const QString& argument : arguments) {
        bool ok = false;
        const int size = argument.toInt(&ok);
        if (!ok || size < icon.width() || size % icon.width() != 0)
            return fail(QStringLiteral("size \"%1\": expected a whole multiple of %2").arg(argument).arg(icon.width()));
        // Fast transformation repeats each pixel as a square; smoothing would
        // blend the 16 colours into new ones.
        const QImage image = icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);

        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        if (!dir.mkpath(folder))
            return fail(QStringLiteral("cannot make %1").arg(dir.filePath(folder)));
        QSaveFile file(dir.filePath(folder + QLatin1Char('/') + fileName));
        if (!file.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
        QImageWriter writer(&file, "png");
        if (!writer.write(image))
            return fail(QStringLiteral("cannot write %1: %2").arg(file.fileName(), writer.errorString()));
        if (!file.commit())
            return fail(QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
    }
    return 0;
}
