// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LiveWindow.h"

#include "BackgroundWork.h"
#include "LiveFeed.h"
#include "LiveModel.h"
#include "LiveScreen.h"
#include "LiveStatus.h"
#include "LogFollower.h"
#include "plot/OutputFile.h"
#include "plot/OutputFormats.h"
#include "plot/PlotMessages.h"
#include "plot/StopSignals.h"
#include "plot/PanelFrame.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#if VELMORIT_HAS_XCB
#include <xcb/xcb.h>
#endif

namespace {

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
    m_status = std::make_unique<LiveStatus>(*m_model, m_follower->sourceName());
    m_feed = std::make_unique<LiveFeed>(*m_follower, *m_model);
    m_screen = new LiveScreen(*m_model, *m_status, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_screen);
    resize(1000, 640);

    // What the source and the parser say goes to the status; the title
    // follows what the screen shows.
    connect(m_feed.get(), &LiveFeed::warned, m_status.get(), &LiveStatus::say);
    connect(m_follower.get(), &LogFollower::stateChanged, m_status.get(), &LiveStatus::setSourceState);
    connect(m_screen, &LiveScreen::shownChanged, this, [this] { setWindowTitle(m_status->title()); });
    m_chooser = [this](const QString& title, const QString& proposed, const QString& filters) {
        return QFileDialog::getSaveFileName(this, title, proposed, filters);
    };
    setWindowTitle(m_status->title());
}

LiveWindow::~LiveWindow()
{
    // Before the blocks the exports hold go: no result comes back after this.
    finishExports(400);
    // The screen before the model and the status it shows.
    delete m_screen;
    m_screen = nullptr;
}

void LiveWindow::start()
{
    m_follower->start();
}

void LiveWindow::setSaveChooser(SaveChooser chooser)
{
    m_chooser = std::move(chooser);
}

QStringList LiveWindow::statusLines() const
{
    return m_screen->statusLines();
}

QString LiveWindow::statusText() const
{
    return statusLines().join(QStringLiteral("   "));
}

QString LiveWindow::placeholder() const
{
    return m_screen->placeholder();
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
    m_status->say(error.isEmpty() ? QStringLiteral("saved %1").arg(path) : error);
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
    m_status->show(QStringLiteral("saving %1").arg(path));
    const PictureFormat format = *exportFormat(path, OutputFormat::Kind::Picture, Product::Waveforms).picture;
    m_exports->run([this, screen, size, path, format]() -> BackgroundWork::Then {
        const QString error = savePaintedPicture(path, format, size, [&](QPainter& painter) {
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
    m_status->show(QStringLiteral("saving %1").arg(path));
    const Product product = spectra ? Product::Spectra : Product::Waveforms;
    const OutputFormat& format = exportFormat(path, OutputFormat::Kind::Table, product);
    m_exports->run([this, blocks, unit, product, &format, path]() -> BackgroundWork::Then {
        const std::unique_ptr<BlockWriter> writer = format.writer({path, product, unit, ScopeScreen::kSpectrumWindow});
        for (const auto& block : blocks)
            writer->add(LoggedWaveform(*block));
        const QString error = writer->save();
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
    const Product product = m_screen->spectraShown() ? Product::Spectra : Product::Waveforms;
    const QString proposed = (product == Product::Spectra ? QStringLiteral("spectrum") : QStringLiteral("waveforms"))
        + exportFormat(QString(), OutputFormat::Kind::Picture, product).endingText();
    const QString path = m_chooser(QStringLiteral("Save the screen"), proposed, dialogFilters(OutputFormat::Kind::Picture, product));
    if (!path.isEmpty())
        savePicture(path);
}

void LiveWindow::chooseAndSaveTable()
{
    const bool spectra = m_screen->spectraShown();
    const Product product = spectra ? Product::Spectra : Product::Waveforms;
    const QString proposed = (spectra ? QStringLiteral("spectrum") : QStringLiteral("waveforms"))
        + exportFormat(QString(), OutputFormat::Kind::Table, product).endingText();
    const QString path = m_chooser(spectra ? QStringLiteral("Export the shown spectra") : QStringLiteral("Export the shown blocks"),
                                   proposed, dialogFilters(OutputFormat::Kind::Table, product));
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
    } else if (event->key() == Qt::Key_F && event->modifiers() == Qt::NoModifier) {
        m_screen->setSpectraShown(!m_screen->spectraShown());
    } else {
        QWidget::keyPressEvent(event);
    }
}

QString displayProblem()
{
#if !VELMORIT_HAS_XCB
    // Windows and macOS: the one desktop, which no variable names.
    return {};
#else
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
    // Qt aborts when its X plug-in cannot connect: try first.
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (error != 0)
        return QStringLiteral("--show cannot connect to the display %1 (DISPLAY)").arg(QString::fromLocal8Bit(display));
    return {};
#endif
}

int runLiveView(const QString& log)
{
    // A signal ends the view as Ctrl+Q does, from the event loop (a dialog's
    // too), with its own status.
    int stoppedBy = 0;
    const std::unique_ptr<QObject> stopSignals = stopSignalsOnEventLoop([&stoppedBy](int signalNumber) {
        if (stoppedBy == 0)
            stoppedBy = signalNumber;
        QCoreApplication::exit(stopStatus(signalNumber));
    });
    QString path = log.isEmpty() ? defaultLogName() : log;
    // Started from the menu with no log in the folder: ask for one.
    if (log.isEmpty() && !QFileInfo::exists(path)) {
        path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Open a Velmorit log"), QString(),
                                            QStringLiteral("Velmorit logs (*.csv);;All files (*)"));
        if (stoppedBy != 0)
            return stopStatus(stoppedBy);
        if (path.isEmpty())
            return 0;
    }
    LiveWindow window(followerFor(path));
    window.show();
    window.start();
    const int status = QApplication::exec();
    const bool exported = window.finishExports(400);
    // An export left to run is not written: nor is its temporary file left.
    if (!exported)
        removeUnfinishedOutputs();
    if (stoppedBy != 0)
        return stopStatus(stoppedBy);
    return exported ? status : 1;
}
