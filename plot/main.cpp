// velmorit-plot [scope.csv] [-o OUT]: draws the waveform blocks of a saved
// log into one picture, PNG or (for OUT ending in .svg) SVG.

#include "WaveformLog.h"
#include "WaveformPlot.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

namespace {

int Fail(const QString& message)
{
    std::fprintf(stderr, "velmorit-plot: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    // Drawing needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QString input = QStringLiteral("scope.csv");
    QString output;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    bool haveInput = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("-o") && i + 1 < arguments.size()) {
            output = arguments[++i];
        } else if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            std::printf("usage: velmorit-plot [scope.csv] [-o OUT.png|OUT.svg]\n");
            return 0;
        } else if (!argument.startsWith(QLatin1Char('-')) && !haveInput) {
            input = argument;
            haveInput = true;
        } else {
            return Fail(QStringLiteral("unexpected argument \"%1\" (usage: velmorit-plot [scope.csv] [-o OUT])").arg(argument));
        }
    }
    if (output.isEmpty())
        output = QFileInfo(input).completeBaseName() + QStringLiteral(".png");

    QFile file(input);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read %1: %2").arg(input, file.errorString()));
    const WaveformLogRead read = ReadWaveformLog(file.readAll());
    if (!read.error.isEmpty())
        return Fail(input + QStringLiteral(", ") + read.error);
    if (read.waveforms.empty())
        return Fail(input + QStringLiteral(": no waveform block found"));

    const QString error = WaveformPlot(read.waveforms).Save(output);
    if (!error.isEmpty())
        return Fail(error);
    std::printf("%s: %zu waveform%s\n", qPrintable(output), read.waveforms.size(), read.waveforms.size() == 1 ? "" : "s");
    return 0;
}
