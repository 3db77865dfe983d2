// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LiveStatus.h"

#include "LiveModel.h"
#include "ScopeScreen.h"
#include "plot/PlotMessages.h"

#include "judge/Figures.h"

#include <cmath>
#include <optional>
#include <vector>

namespace {

// "channel 1   frequency 1.25 kHz   period 800 µs   peak to peak 200 counts
// mean -0.5 counts   RMS 70.7 counts": the figures of figureTable() that
// have a place on the screen, in that order; counts to the figure's
// decimals, volts and times to four significant figures, a level in volts beside the
// peak to peak 0 where four figures of it cannot show it, and a dash where
// the block has none (where --measure leaves its cell empty).
QString figureLine(const LoggedWaveform& block, const Measurements& m, SampleUnit unit)
{
    // The prefix of the value as written to four figures: a period of
    // 0.99999 ms reads "1 ms", not "1000 µs".
    auto fourFigures = [](double v) { return QString::number(v, 'g', 4).toDouble(); };
    auto text = [&](const Figure& figure, double v) {
        switch (figure.unit) {
        case FigureUnit::Hertz:
            return engineeringHertz(v, fourFigures(v));
        case FigureUnit::Seconds:
            return engineeringSeconds(v, fourFigures(v));
        case FigureUnit::Ratio:
            return QString::number(v, 'g', 4);
        case FigureUnit::Value:
            break;
        }
        // In volts a figure beside the peak to peak keeps its four figures;
        // counts are shown to their own decimals, whatever the peak to peak.
        if (figure.besidePeakToPeak && unit == SampleUnit::Volts)
            v = shownBesidePeakToPeak(v, m.peakToPeak.value_or(0));
        const QString symbol = QLatin1Char(' ') + unitSymbol(unit);
        if (unit == SampleUnit::Volts)
            return QString::number(v == 0 ? 0.0 : v, 'g', 4) + symbol;
        const double scale = std::pow(10.0, figure.countsDecimals);
        double rounded = std::round(v * scale) / scale;
        if (rounded == 0)
            rounded = 0;  // no "-0.0"
        return QString::number(rounded, 'f', figure.countsDecimals) + symbol;
    };
    QString line = QStringLiteral("channel %1").arg(block.channel);
    for (const Figure* figure : screenFigures()) {
        const std::optional<double> value = figure->of(m);
        line += QStringLiteral("   ") + QLatin1String(figure->label) + QLatin1Char(' ')
            + (value ? text(*figure, *value) : QStringLiteral("\u2014"));
    }
    return line;
}

} // namespace

LiveStatus::LiveStatus(const LiveModel& model, const QString& sourceName, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_sourceName(sourceName)
{
}

void LiveStatus::setSourceState(const QString& state)
{
    m_sourceState = state;
    if (!state.isEmpty())
        note(state);
    emit changed();
}

void LiveStatus::say(const QString& message)
{
    note(message);
    show(message);
}

void LiveStatus::show(const QString& message)
{
    m_lastMessage = message;
    emit changed();
}

QStringList LiveStatus::lines(const LiveShown& screen) const
{
    QStringList block;
    const auto& shown = screen.blocks;
    if (!shown.empty()) {
        const LoggedWaveform& first = *shown.front();
        block << QStringLiteral("block %1").arg(first.number);
        if (!first.stamp.isEmpty())
            block << QString::fromLatin1(first.stamp);
        block << samplesArrived(first.samples.size());
    }
    block << plural(m_model.blocksRead(), "block") + QStringLiteral(" read");
    if (m_model.standing() != LiveModel::Standing::Nothing)
        block << (m_model.following() ? QStringLiteral("following") : QStringLiteral("stepped back (End follows)"));
    if (m_model.blocksDropped() > 0)
        block << QStringLiteral("older blocks are not kept");
    QStringList lines{block.join(QStringLiteral("   "))};
    // A line of figures for each shown block, with its spectrum's peak
    // while spectra are shown.
    const auto& figures = screen.figures;
    const auto& spectra = screen.spectra;
    for (std::size_t i = 0; i < shown.size() && i < figures.size(); ++i) {
        QString line = figureLine(*shown[i], figures[i], screen.unit);
        if (i < spectra.size() && spectra[i])
            line += QStringLiteral("   ") + spectrumFigures(*shown[i], *spectra[i], ScopeScreen::kSpectrumWindow);
        lines << line;
    }
    // What the source and the last message say, on a line of their own,
    // wrapped rather than cut; and why volts asked for are not shown.
    QStringList said;
    if (const LoggedWaveform* unscaled = screen.withoutScale)
        said << missingScaleMessage(*unscaled) + QStringLiteral("; shown in counts");
    if (!m_sourceState.isEmpty())
        said << m_sourceState;
    if (!m_lastMessage.isEmpty())
        said << m_lastMessage;
    if (!said.isEmpty())
        lines << said.join(QStringLiteral("   "));
    return lines;
}

QString LiveStatus::placeholder() const
{
    switch (m_model.standing()) {
    case LiveModel::Standing::Reading:
        return QStringLiteral("reading block %1 of %2 again").arg(m_model.standingNumber()).arg(m_sourceName);
    case LiveModel::Standing::Changed:
        return QStringLiteral("block %1 is no longer in %2 as it was read; End follows the newest")
            .arg(m_model.standingNumber())
            .arg(m_sourceName);
    case LiveModel::Standing::Nothing:
    case LiveModel::Standing::Shown:
        break;
    }
    return m_sourceState.isEmpty() ? QStringLiteral("waiting for a waveform block from %1").arg(m_sourceName)
                                   : m_sourceState;
}

QString LiveStatus::title() const
{
    return QStringLiteral("velmorit-plot \u2014 %1 \u2014 %2").arg(m_sourceName, plural(m_model.blocksRead(), "block"));
}
