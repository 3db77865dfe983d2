// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LiveWindow.h"

#include "BackgroundWork.h"
#include "LiveFeed.h"
#include "LiveKeys.h"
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
#include <QDir>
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
    // Sorts a copy by block number, smallest first, so the screen's own order is left as it is:
    // shown blocks 7 and 5 are written as 5 then 7.
    std::sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) { return a->number < b->number; });
    return blocks;
}

} // namespace

// The name beside the table keeps the table's folder and drops only its last suffix:
// "out/shown.v2.csv" gives "out/shown.v2-cursors.csv". A name with no base, such as ".csv", keeps
// its whole file name, giving ".csv-cursors.csv".
QString cursorTablePath(const QString& tablePath)
{
    const QFileInfo table(tablePath);
    const QString name = table.completeBaseName().isEmpty() ? table.fileName() : table.completeBaseName();
    return QDir(table.path()).filePath(name + QStringLiteral("-cursors.csv"));
}

// The order of the steps matters. The status needs the model and the follower's name. The feed
// ties the follower to the model. The screen is made last because it keeps references to both the
// model and the status.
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
    // The title is worded anew on each shownChanged, so the count of blocks read stays current.
    connect(m_screen, &LiveScreen::shownChanged, this, [this] { setWindowTitle(m_status->title()); });
    // The default chooser is a save dialog over this window; setSaveChooser can put another in its
    // place.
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
    // Deleting a child widget takes it out of its parent's children, so QWidget's destructor does
    // not delete it a second time.
    m_screen = nullptr;
}

void LiveWindow::start()
{
    // Reading begins only here, after the window is made (runLiveView shows it first).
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
    // The lines are joined with the same three spaces that separate the parts within a line.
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
    // Where the follower has no file path, no output is refused.
    const QString followed = m_follower->filePath();
    if (!followed.isEmpty() && isSameFile(path, followed))
        return QStringLiteral("%1 is the log itself; choose another output").arg(path);
    return {};
}

// Also called for refused outputs that were never added, where removeOne finds nothing to remove.
// exported() carries the error, which is empty on success.
void LiveWindow::exportDone(const QString& path, const QString& error, const QString& saved)
{
    m_exporting.removeOne(path);
    m_status->say(error.isEmpty() ? QStringLiteral("saved %1").arg(saved.isEmpty() ? path : saved) : error);
    emit exported(error);
}

void LiveWindow::savePicture(const QString& path)
{
    // A refusal is reported as a failed export, so exported() is emitted whether or not anything
    // is written.
    if (const QString refused = refusal(path); !refused.isEmpty()) {
        exportDone(path, refused);
        return;
    }
    // A copy of the screen, whose blocks the job keeps alive.
    const ScopeScreen screen = m_screen->screen();
    const QSize size = m_screen->size();
    // The path stays in this list until exportDone runs, so finishExports can name each one that
    // was never written.
    m_exporting << path;
    m_status->show(QStringLiteral("saving %1").arg(path));
    const PictureFormat format = *exportFormat(path, OutputFormat::Kind::Picture, Product::Waveforms).picture;
    m_exports->run([this, screen, size, path, format]() -> BackgroundWork::Then {
        const QString error = savePaintedPicture(path, format, size, [&](QPainter& painter) {
            screen.paint(painter, QRect(QPoint(0, 0), size));
        });
        // The job returns what to do with its result; that callback uses this, which is why the
        // destructor finishes the exports before anything else.
        return [this, path, error] { exportDone(path, error); };
    });
}

void LiveWindow::saveTable(const QString& path)
{
    QString refused = refusal(path);
    // Checked only after the refusal, so a refused path reports the refusal rather than the lack
    // of blocks.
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
    // The cursors' values go beside the table, which stays the batch's.
    const QByteArray cursors = m_screen->screen().cursorTable();
    const QString cursorsPath = cursors.isEmpty() ? QString() : cursorTablePath(path);
    if (!cursorsPath.isEmpty()) {
        // The cursor file's path is checked as well; its refusal is reported under the table's
        // path, and neither file is written.
        if (const QString refused = refusal(cursorsPath); !refused.isEmpty()) {
            exportDone(path, refused);
            return;
        }
    }
    m_exports->run([this, blocks, unit, product, &format, path, cursors, cursorsPath]() -> BackgroundWork::Then {
        const std::unique_ptr<BlockWriter> writer = format.writer({path, product, unit, ScopeScreen::kSpectrumWindow});
        for (const auto& block : blocks)
            writer->add(LoggedWaveform(*block));
        QString error = writer->save();
        // The cursor file is written only after the table is saved without error. If the cursor
        // file fails, its message takes the place of the empty error.
        if (error.isEmpty() && !cursorsPath.isEmpty()) {
            OutputFile file(cursorsPath);
            if (!file.open() || file.write(cursors) != cursors.size() || !file.commit())
                error = file.message();
        }
        // "shown.csv and shown-cursors.csv" is what the status says on success.
        const QString saved = cursorsPath.isEmpty() ? path : QStringLiteral("%1 and %2").arg(path, cursorsPath);
        return [this, path, saved, error] { exportDone(path, error, saved); };
    });
}

// Returns true when every job ended within waitMs or none was waiting. Clearing the list means a
// second call, as the destructor makes after runLiveView, notes nothing again and returns true.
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
    // The proposed name is the shown product's word followed by the ending of the format chosen
    // for an empty path.
    const QString proposed = (product == Product::Spectra ? QStringLiteral("spectrum") : QStringLiteral("waveforms"))
        + exportFormat(QString(), OutputFormat::Kind::Picture, product).endingText();
    const QString path = m_chooser(QStringLiteral("Save the screen"), proposed, dialogFilters(OutputFormat::Kind::Picture, product));
    // An empty path means the dialog was cancelled, and nothing is saved.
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
    const std::optional<LiveAction> action = liveActionOf(*event);
    // Keys that are not live actions go on to QWidget's own handling.
    if (!action) {
        QWidget::keyPressEvent(event);
        return;
    }
    LiveScreen& screen = *m_screen;
    switch (*action) {
    case LiveAction::StepBack:
        m_model->stepBack();
        break;
    case LiveAction::StepForward:
        m_model->stepForward();
        break;
    case LiveAction::Left:
        // With no across pair shown, Left steps back a block instead; FarLeft has no such fallback
        // and does nothing.
        if (!screen.moveAcrossCursor(-1))
            m_model->stepBack();
        break;
    case LiveAction::Right:
        if (!screen.moveAcrossCursor(1))
            m_model->stepForward();
        break;
    case LiveAction::FarLeft:
        screen.moveAcrossCursor(-10);
        break;
    case LiveAction::FarRight:
        screen.moveAcrossCursor(10);
        break;
    case LiveAction::Up:
        // Up is a positive row count and Down a negative one, matching moveUpCursor's rows-up
        // sign.
        screen.moveUpCursor(1);
        break;
    case LiveAction::Down:
        screen.moveUpCursor(-1);
        break;
    case LiveAction::FarUp:
        screen.moveUpCursor(10);
        break;
    case LiveAction::FarDown:
        screen.moveUpCursor(-10);
        break;
    case LiveAction::Follow:
        m_model->follow();
        break;
    case LiveAction::TimeCursors:
        screen.toggleAcrossCursors();
        break;
    case LiveAction::LevelCursors:
        screen.toggleUpCursors();
        break;
    case LiveAction::OtherCursor:
        screen.selectOtherCursor();
        break;
    case LiveAction::Volts:
        screen.setVoltsAsked(!screen.voltsAsked());
        break;
    case LiveAction::Spectra:
        screen.setSpectraShown(!screen.spectraShown());
        break;
    case LiveAction::SavePicture:
        chooseAndSavePicture();
        break;
    case LiveAction::ExportTable:
        chooseAndSaveTable();
        break;
    case LiveAction::Help:
        screen.setKeysShown(!screen.keysShown());
        break;
    case LiveAction::Quit:
        close();
        break;
    }
}

bool LiveWindow::focusNextPrevChild(bool)
{
    // Tab is a key of the view.
    return false;
}

// Returns an empty string when there is nothing to report before Qt starts, and a message when
// --show cannot work. With QT_QPA_PLATFORM=xcb, WAYLAND_DISPLAY set and DISPLAY empty, the steps
// pass the first checks and stop at the DISPLAY test.
QString displayProblem()
{
#if !VELMORIT_HAS_XCB
    // Windows and macOS: the one desktop, which no variable names.
    return {};
#else
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    // Nothing names a display at all: no platform, no X display and no Wayland.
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
    // The handler lives until runLiveView returns. stoppedBy keeps the first signal, so a second
    // signal does not change the status returned.
    const std::unique_ptr<QObject> stopSignals = stopSignalsOnEventLoop([&stoppedBy](int signalNumber) {
        if (stoppedBy == 0)
            stoppedBy = signalNumber;
        QCoreApplication::exit(stopStatus(signalNumber));
    });
    // With no log given, the default name is tried before anyone is asked.
    QString path = log.isEmpty() ? defaultLogName() : log;
    // Started from the menu with no log in the folder: ask for one.
    if (log.isEmpty() && !QFileInfo::exists(path)) {
        path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Open a Velmorit log"), QString(),
                                            QStringLiteral("Velmorit logs (*.csv);;All files (*)"));
        // A signal that arrives while the open dialog is up ends the view with that signal's
        // status rather than going on.
        if (stoppedBy != 0)
            return stopStatus(stoppedBy);
        // A cancelled dialog is not an error: the view ends with status 0.
        if (path.isEmpty())
            return 0;
    }
    LiveWindow window(followerFor(path));
    window.show();
    window.start();
    const int status = QApplication::exec();
    // The exports get 400 ms after the event loop ends; the destructor's own wait then finds the
    // list already cleared.
    const bool exported = window.finishExports(400);
    // An export left to run is not written: nor is its temporary file left.
    if (!exported)
        removeUnfinishedOutputs();
    // A signal's status comes first. Otherwise an unwritten export turns even a clean exit into
    // status 1.
    if (stoppedBy != 0)
        return stopStatus(stoppedBy);
    return exported ? status : 1;
}
