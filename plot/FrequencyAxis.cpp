// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "FrequencyAxis.h"

#include "Spectrum.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

std::optional<double> parseHertz(const QString& given)
{
    QString text = given.trimmed();
    if (text.endsWith(QLatin1String("Hz")))
        text.chop(2);
    double factor = 1;
    if (!text.isEmpty()) {
        switch (text.back().unicode()) {
        case 'm': factor = 1e-3; break;
        case 'k': factor = 1e3; break;
        case 'M': factor = 1e6; break;
        case 'G': factor = 1e9; break;
        default: break;
        }
        if (factor != 1)
            text.chop(1);
    }
    bool ok = false;
    // The C locale's number, whatever the user's: "0.5k", never "0,5k".
    const double value = QLocale::c().toDouble(text, &ok) * factor;
    if (!ok || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

std::optional<FrequencySpan> parseFrequencySpan(const QString& text)
{
    const QStringList ends = text.split(QLatin1Char(':'));
    if (ends.size() != 2)
        return std::nullopt;
    const auto low = parseHertz(ends[0]);
    const auto high = parseHertz(ends[1]);
    if (!low || !high || !(*low < *high))
        return std::nullopt;
    return FrequencySpan{*low, *high};
}

QString frequencySpanProblem(const QString& text)
{
    const QStringList ends = text.split(QLatin1Char(':'));
    if (ends.size() != 2)
        return QStringLiteral("not two frequencies with a colon between");
    for (const QString& end : ends) {
        if (parseHertz(end))
            continue;
        const QString given = end.trimmed();
        if (given.isEmpty())
            return QStringLiteral("a frequency is missing");
        // Engineers write 5K for 5 kHz; SI's kilo is a small k.
        if (given.endsWith(QLatin1Char('K')) || given.endsWith(QLatin1String("KHz")))
            return QStringLiteral("\"%1\": the prefix for kilo is k, not K").arg(given);
        return QStringLiteral("\"%1\" is not a frequency").arg(given);
    }
    if (!parseFrequencySpan(text))
        return QStringLiteral("F1 is not below F2");
    return {};
}

ShownBins shownBins(int bins, int samples, double interval, const FrequencyAxis& axis)
{
    ShownBins shown;
    if (bins <= 0)
        return shown;
    const bool timeAxis = std::isfinite(interval) && interval > 0;
    auto xOf = [&](int bin) { return timeAxis ? binFrequency(bin, samples, interval) : double(bin); };
    shown.first = axis.logarithmic ? 1 : 0;
    shown.last = bins - 1;
    shown.low = 0;
    shown.high = bins > 1 ? xOf(bins - 1) : 1;
    if (timeAxis && axis.span) {
        shown.low = axis.span->low;
        shown.high = axis.span->high;
        // The first bin at or above the span's start, the last at or below
        // its end, judged by the frequency the table gives each bin.
        const double perHertz = double(samples) * interval;
        int first = int(std::clamp(std::floor(shown.low * perHertz), double(shown.first), double(bins)));
        while (first <= shown.last && xOf(first) < shown.low)
            ++first;
        int last = int(std::min(double(shown.last), std::ceil(shown.high * perHertz)));
        while (last >= first && xOf(last) > shown.high)
            --last;
        shown.first = first;
        shown.last = last;
    }
    if (axis.logarithmic && !(shown.low > 0)) {
        const double firstBin = bins > 1 ? xOf(1) : 1;
        if (timeAxis && axis.span && !(firstBin < shown.high)) {
            // A span from 0 that ends below bin 1 holds no bin to draw: its
            // last decade, not one above the span that nobody asked for.
            shown.low = shown.high / 10;
        } else {
            shown.low = firstBin;
            if (!(shown.high > shown.low))
                shown.high = shown.low * 10;
        }
    }
    return shown;
}
