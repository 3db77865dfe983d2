// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LiveWindow.h"

#include "LiveFeed.h"
#include "LiveModel.h"
#include "LiveScreen.h"
#include "LogFollower.h"
#include "WaveformPlot.h"
#include "WaveformTable.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <cstdio>

#include <unistd.h>

namespace {

QString plural(int count, const char* word)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(word)).arg(count == 1 ? "" : "s");
}

void note(const QString& message)
{
    std::fprintf(stderr, "velmorit-plot: %s\n", qPrintable(message));
}

} // namespace

LiveWindow::LiveWindow(std::unique_ptr<LogFollower> follower, QWidget* parent)
    : QWidget(parent)
    , m_model(std::make_unique<LiveModel>())
    , m_follower(std::move(follower))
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
    connect(m_follower.get(), &LogFollower::ended, this, [this] { m_ended = true; });
    m_chooser = [this](const QString& title, const QString& proposed, const QString& filters) {
        return QFileDialog::getSaveFileName(this, title, proposed, filters);
    };
    refresh();
}

LiveWindow::~LiveWindow() = default;

void LiveWindow::start()
{
    m_follower->start();
    refresh();
}

void LiveWindow::setSaveChooser(SaveChooser chooser)
{
    m_chooser = std::move(chooser);
}

QString LiveWindow::statusText() const
{
    QStringList parts;
    const auto& shown = m_screen->shownBlocks();
    if (!shown.empty()) {
        const LoggedWaveform& block = *shown.front();
        parts << QStringLiteral("block %1").arg(block.number);
        if (!block.stamp.isEmpty())
            parts << QString::fromLatin1(block.stamp);
        parts << QStringLiteral("%1 of %2 samples").arg(block.samples.size()).arg(WaveformBlock::kSampleCount);
    }
    parts << plural(m_model->blocksRead(), "block") + QStringLiteral(" read");
    if (!shown.empty())
        parts << (m_model->following() ? QStringLiteral("following") : QStringLiteral("stepped back (End follows)"));
    if (m_model->blocksDropped() > 0)
        parts << QStringLiteral("older blocks are not kept");
    if (!m_sourceState.isEmpty())
        parts << m_sourceState;
    if (!m_lastMessage.isEmpty())
        parts << m_lastMessage;
    return parts.join(QStringLiteral("   "));
}

void LiveWindow::refresh()
{
    setWindowTitle(QStringLiteral("velmorit-plot \u2014 %1 \u2014 %2")
                       .arg(m_follower->sourceName(), plural(m_model->blocksRead(), "block")));
    m_screen->setPlaceholder(m_sourceState.isEmpty()
                                 ? QStringLiteral("waiting for a waveform block from %1").arg(m_follower->sourceName())
                                 : m_sourceState);
    m_screen->setStatus(statusText());
}

void LiveWindow::report(const QString& message)
{
    note(message);
    m_lastMessage = message;
    refresh();
}

QString LiveWindow::savePicture(const QString& path)
{
    const ScopeScreen screen = m_screen->screen();
    const QString error = savePaintedPicture(path, formatOfName(path), m_screen->size(), [&](QPainter& painter) {
        screen.paint(painter, m_screen->rect());
    });
    report(error.isEmpty() ? QStringLiteral("saved %1").arg(path) : error);
    return error;
}

QString LiveWindow::saveTable(const QString& path)
{
    WaveformTable table;
    for (const auto& block : m_screen->shownBlocks())
        table.add(*block);
    const QString error = table.size() == 0 ? QStringLiteral("no block to write") : table.save(path);
    report(error.isEmpty() ? QStringLiteral("saved %1").arg(path) : error);
    return error;
}

void LiveWindow::chooseAndSavePicture()
{
    const QString path = m_chooser(QStringLiteral("Save the screen"), QStringLiteral("waveforms.png"),
                                   QStringLiteral("PNG picture (*.png);;SVG picture (*.svg)"));
    if (!path.isEmpty())
        savePicture(path);
}

void LiveWindow::chooseAndSaveTable()
{
    const QString path = m_chooser(QStringLiteral("Export the shown blocks"), QStringLiteral("waveforms.csv"),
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
    } else {
        QWidget::keyPressEvent(event);
    }
}

int runLiveView(const QString& log)
{
    QString path = log.isEmpty() ? QStringLiteral("scope.csv") : log;
    std::unique_ptr<LogFollower> follower;
    if (path == QLatin1String("-")) {
        follower = std::make_unique<StreamFollower>(STDIN_FILENO);
    } else {
        // Started from the menu with no log in the folder: ask for one.
        if (log.isEmpty() && !QFileInfo::exists(path)) {
            path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Open a Velmorit log"), QString(),
                                                QStringLiteral("Velmorit logs (*.csv);;All files (*)"));
            if (path.isEmpty())
                return 0;
        }
        follower = std::make_unique<FileFollower>(path);
    }
    LiveWindow window(std::move(follower));
    window.show();
    window.start();
    return QApplication::exec();
}
