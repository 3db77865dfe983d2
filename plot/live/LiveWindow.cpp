// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LiveWindow.h"

#include "BackgroundWork.h"
#include "LiveFeed.h"
#include "LiveModel.h"
#include "LiveScreen.h"
#include "LogFollower.h"
#include "OutputFile.h"
#include "SpectrumTable.h"
#include "WaveformPlot.h"
#include "WaveformTable.h"
#include "plot/PlotMessages.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#if VELMORIT_HAS_XCB
#include <xcb/xcb.h>
#endif

namespace {

// A figure as the line of figures gives it, or a dash where the block has
// none (where --measure leaves its cell empty).
QString figureText(const std::optional<double>& value, const std::function<QString(double)>& text)
{
    return value ? text(*value) : QStringLiteral("\u2014");
}

// "channel 1   frequency 1.25 kHz   period 800 µs   peak to peak 200 counts
// mean -0.5 counts   RMS 70.7 counts": counts to a tenth (peak to peak, a
// difference of counts, whole), volts and times to four significant figures.
QString figureLine(const LoggedWaveform& block, const Measurements& m, SampleUnit unit)
{
    const QString symbol = QLatin1Char(' ') + unitSymbol(unit);
    auto value = [&](int countsDecimals) {
        return [=](double v) {
            return (unit == SampleUnit::Volts ? QString::number(v, 'g', 4) : QString::number(v, 'f', countsDecimals)) + symbol;
        };
    };
    return QStringLiteral("channel %1   frequency %2   period %3   peak to peak %4   mean %5   RMS %6")
        .arg(block.channel)
        .arg(figureText(m.frequencyHz, [](double f) { return engineeringHertz(f, f); }),
             figureText(m.periodSeconds, [](double p) { return engineeringSeconds(p, p); }),
             figureText(m.peakToPeak, value(0)), figureText(m.mean, value(1)), figureText(m.rms, value(1)));
}

// Exports hold the shown blocks in the log's order, as the batch's tables
// of the same blocks do.
std::vector<std::shared_ptr<const LoggedWaveform>> inLogOrder(std::vector<std::shared_ptr<const LoggedWaveform>> blocks)
{
    std::sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) { return a->number < b->number; });
    return blocks;
}

} // namespace

LiveWindow::LiveWindow(std::unique_ptr<LogFollower> follower, QWidget* parent)
    : QWidget(parent)
    , m_model(std::make_unique<LiveModel>())
    , m_follower(std::move(follower))
    , m_exports(std::make_unique<BackgroundWork>())
{
    m_feed = std::make_unique<LiveFeed>(*m_follower, *m_model);
    m_screen = new LiveScreen(*m_model, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_screen);
    resize(1000, 640);

    connect(m_model.get(), &LiveModel::changed, this, &LiveWindow::refresh);
    connect(m_feed.get(), &LiveFeed::warned, this, &LiveWindow::report);
    connect(m_follower.get(), &LogFollower::stateChanged, this, [this](const QString& state) {
        m_sourceState = state;
        if (!state.isEmpty())
            note(state);
        refresh();
    });
    m_chooser = [this](const QString& title, const QString& proposed, const QString& filters) {
        return QFileDialog::getSaveFileName(this, title, proposed, filters);
    };
    refresh();
}

LiveWindow::~LiveWindow()
{
    // Before the blocks the exports hold go: no result comes back after this.
    finishExports(400);
}

void LiveWindow::start()
{
    m_follower->start();
    refresh();
}

void LiveWindow::setSaveChooser(SaveChooser chooser)
{
    m_chooser = std::move(chooser);
}

QStringList LiveWindow::statusLines() const
{
    QStringList block;
    const auto& shown = m_screen->shownBlocks();
    if (!shown.empty()) {
        const LoggedWaveform& first = *shown.front();
        block << QStringLiteral("block %1").arg(first.number);
        if (!first.stamp.isEmpty())
            block << QString::fromLatin1(first.stamp);
        block << samplesArrived(first.samples.size());
    }
    block << plural(m_model->blocksRead(), "block") + QStringLiteral(" read");
    if (m_model->standing() != LiveModel::Standing::Nothing)
        block << (m_model->following() ? QStringLiteral("following") : QStringLiteral("stepped back (End follows)"));
    if (m_model->blocksDropped() > 0)
        block << QStringLiteral("older blocks are not kept");
    QStringList lines{block.join(QStringLiteral("   "))};
    // A line of figures for each shown block, with its spectrum's peak
    // while spectra are shown.
    const auto& figures = m_screen->figures();
    const auto& spectra = m_screen->spectra();
    for (std::size_t i = 0; i < shown.size() && i < figures.size(); ++i) {
        QString line = figureLine(*shown[i], figures[i], m_screen->unit());
        if (i < spectra.size() && spectra[i])
            line += QStringLiteral("   ") + spectrumFigures(*shown[i], *spectra[i], ScopeScreen::kSpectrumWindow);
        lines << line;
    }
    // What the source and the last message say, on a line of their own,
    // wrapped rather than cut; and why volts asked for are not shown.
    QStringList said;
    if (const LoggedWaveform* unscaled = m_screen->blockWithoutScale())
        said << missingScaleMessage(*unscaled) + QStringLiteral("; shown in counts");
    if (!m_sourceState.isEmpty())
        said << m_sourceState;
    if (!m_lastMessage.isEmpty())
        said << m_lastMessage;
    if (!said.isEmpty())
        lines << said.join(QStringLiteral("   "));
    return lines;
}

QString LiveWindow::statusText() const
{
    return statusLines().join(QStringLiteral("   "));
}

QString LiveWindow::placeholder() const
{
    switch (m_model->standing()) {
    case LiveModel::Standing::Reading:
        return QStringLiteral("reading block %1 of %2 again").arg(m_model->standingNumber()).arg(m_follower->sourceName());
    case LiveModel::Standing::Changed:
        return QStringLiteral("block %1 is no longer in %2 as it was read; End follows the newest")
            .arg(m_model->standingNumber())
            .arg(m_follower->sourceName());
    case LiveModel::Standing::Nothing:
    case LiveModel::Standing::Shown:
        break;
    }
    return m_sourceState.isEmpty() ? QStringLiteral("waiting for a waveform block from %1").arg(m_follower->sourceName())
                                   : m_sourceState;
}

void LiveWindow::refresh()
{
    setWindowTitle(QStringLiteral("velmorit-plot \u2014 %1 \u2014 %2")
                       .arg(m_follower->sourceName(), plural(m_model->blocksRead(), "block")));
    m_screen->setPlaceholder(placeholder());
    m_screen->setStatusLines(statusLines());
}

void LiveWindow::report(const QString& message)
{
    note(message);
    m_lastMessage = message;
    refresh();
}

// The log followed is never written over: a capture still writing to it
// would go on into a file no longer there.
QString LiveWindow::refusal(const QString& path) const
{
    const QString followed = m_follower->filePath();
    if (!followed.isEmpty() && isSameFile(path, followed))
        return QStringLiteral("%1 is the log itself; choose another output").arg(path);
    return {};
}

void LiveWindow::exportDone(const QString& path, const QString& error)
{
    m_exporting.removeOne(path);
    report(error.isEmpty() ? QStringLiteral("saved %1").arg(path) : error);
    emit exported(error);
}

void LiveWindow::savePicture(const QString& path)
{
    if (const QString refused = refusal(path); !refused.isEmpty()) {
        exportDone(path, refused);
        return;
    }
    // A copy of the screen, whose blocks the job keeps alive.
    const ScopeScreen screen = m_screen->screen();
    const QSize size = m_screen->size();
    m_exporting << path;
    m_lastMessage = QStringLiteral("saving %1").arg(path);
    refresh();
    m_exports->run([this, screen, size, path]() -> BackgroundWork::Then {
        const QString error = savePaintedPicture(path, formatOfName(path), size, [&](QPainter& painter) {
            screen.paint(painter, QRect(QPoint(0, 0), size));
        });
        return [this, path, error] { exportDone(path, error); };
    });
}

void LiveWindow::saveTable(const QString& path)
{
    QString refused = refusal(path);
    if (refused.isEmpty() && m_screen->shownBlocks().empty())
        refused = QStringLiteral("no block to write");
    if (!refused.isEmpty()) {
        exportDone(path, refused);
        return;
    }
    // What is shown: the waveforms or their spectra, in the unit shown.
    const auto blocks = inLogOrder(m_screen->shownBlocks());
    const SampleUnit unit = m_screen->unit();
    const bool spectra = m_screen->spectraShown();
    m_exporting << path;
    m_lastMessage = QStringLiteral("saving %1").arg(path);
    refresh();
    m_exports->run([this, blocks, unit, spectra, path]() -> BackgroundWork::Then {
        QString error;
        if (spectra) {
            SpectrumTable table(ScopeScreen::kSpectrumWindow, unit);
            for (const auto& block : blocks)
                table.add(*block);
            error = table.save(path);
        } else {
            WaveformTable table;
            for (const auto& block : blocks)
                table.add(*block, unit);
            error = table.save(path);
        }
        return [this, path, error] { exportDone(path, error); };
    });
}

bool LiveWindow::finishExports(int waitMs)
{
    if (m_exports->finish(waitMs) || m_exporting.isEmpty())
        return true;
    for (const QString& path : m_exporting)
        note(QStringLiteral("%1 was not written: the view ended while it waited to write it").arg(path));
    m_exporting.clear();
    return false;
}

void LiveWindow::chooseAndSavePicture()
{
    const QString proposed = m_screen->spectraShown() ? QStringLiteral("spectrum.png") : QStringLiteral("waveforms.png");
    const QString path = m_chooser(QStringLiteral("Save the screen"), proposed,
                                   QStringLiteral("PNG picture (*.png);;SVG picture (*.svg)"));
    if (!path.isEmpty())
        savePicture(path);
}

void LiveWindow::chooseAndSaveTable()
{
    const bool spectra = m_screen->spectraShown();
    const QString path = m_chooser(spectra ? QStringLiteral("Export the shown spectra") : QStringLiteral("Export the shown blocks"),
                                   spectra ? QStringLiteral("spectrum.csv") : QStringLiteral("waveforms.csv"),
                                   QStringLiteral("Comma-separated table (*.csv)"));
    if (!path.isEmpty())
        saveTable(path);
}

void LiveWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Save)) {
        chooseAndSavePicture();
    } else if (event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_E)) {
        chooseAndSaveTable();
    } else if (event->matches(QKeySequence::Quit) || event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Q)) {
        close();
    } else if (event->key() == Qt::Key_Left && event->modifiers() == Qt::NoModifier) {
        m_model->stepBack();
    } else if (event->key() == Qt::Key_Right && event->modifiers() == Qt::NoModifier) {
        m_model->stepForward();
    } else if (event->key() == Qt::Key_End) {
        m_model->follow();
    } else if (event->key() == Qt::Key_V && event->modifiers() == Qt::NoModifier) {
        m_screen->setVoltsAsked(!m_screen->voltsAsked());
        refresh();
    } else if (event->key() == Qt::Key_F && event->modifiers() == Qt::NoModifier) {
        m_screen->setSpectraShown(!m_screen->spectraShown());
        refresh();
    } else {
        QWidget::keyPressEvent(event);
    }
}

QString displayProblem()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (platform.isEmpty() && display.isEmpty() && !wayland)
        return QStringLiteral("--show needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set");
    // Another platform chosen, or Wayland to try: Qt's own to find out.
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return {};
    if (platform.isEmpty() && wayland)
        return {};
    if (display.isEmpty())
        return QStringLiteral("--show needs a display, and DISPLAY is not set");
#if VELMORIT_HAS_XCB
    // Qt aborts when its X plug-in cannot connect: try first.
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (error != 0)
        return QStringLiteral("--show cannot connect to the display %1 (DISPLAY)").arg(QString::fromLocal8Bit(display));
#endif
    return {};
}

int runLiveView(const QString& log)
{
    QString path = log.isEmpty() ? defaultLogName() : log;
    // Started from the menu with no log in the folder: ask for one.
    if (log.isEmpty() && !QFileInfo::exists(path)) {
        path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Open a Velmorit log"), QString(),
                                            QStringLiteral("Velmorit logs (*.csv);;All files (*)"));
        if (path.isEmpty())
            return 0;
    }
    LiveWindow window(followerFor(path));
    window.show();
    window.start();
    const int status = QApplication::exec();
    return window.finishExports(400) ? status : 1;
}
