// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "AxisSteps.h"

#include <algorithm>
#include <cmath>

namespace {

struct Prefix {
    double factor;
    const char* symbol;
};

// The largest prefix not above `largest`; the smallest one below them all.
Prefix prefixFor(double largest, AxisUnit unit)
{
    static const Prefix seconds[] = {{1.0, "s"}, {1e-3, "ms"}, {1e-6, "\u00b5s"}, {1e-9, "ns"}};
    static const Prefix hertz[] = {{1e9, "GHz"}, {1e6, "MHz"}, {1e3, "kHz"}, {1.0, "Hz"}};
    const Prefix* prefixes = unit == AxisUnit::Hertz ? hertz : seconds;
    for (int i = 0; i < 4; ++i) {
        if (largest >= prefixes[i].factor)
            return prefixes[i];
    }
    return prefixes[3];
}

QString engineering(double value, double scale, AxisUnit unit)
{
    const Prefix prefix = prefixFor(std::abs(scale), unit);
    return QString::number(value / prefix.factor, 'g', 4) + QLatin1Char(' ') + QString::fromUtf8(prefix.symbol);
}

} // namespace

double roundStep(double atLeast)
{
    if (!(atLeast > 0) || !std::isfinite(atLeast))
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(atLeast)));
    for (const double m : {1.0, 2.0, 5.0}) {
        // Slack for the instrument's single-precision interval: 4000 of
        // 0.0125 s, as a float, are 50 s and a little over, still 5 s a
        // division of ten.
        if (atLeast <= m * power * (1 + 1e-6))
            return m * power;
    }
    return 10 * power;
}

CentredRange centredRange(double low, double high, int divisions, double screenStep, double finest)
{
    const double half = divisions / 2.0;
    // Slack for values in volts, whose edges (4 divisions of 0.5 V) may be
    // a rounding away from the screen's.
    auto holds = [&](double centre, double step) {
        const double slack = step * 1e-9;
        return low >= centre - half * step - slack && high <= centre + half * step + slack;
    };
    double centre = 0;
    double step = screenStep > 0 ? screenStep : 1;
    if (!(low <= high) || !std::isfinite(low) || !std::isfinite(high) || holds(centre, step)) {
        // Nothing to hold, or the screen holds it.
    } else {
        step = roundStep(std::max((high - low) / divisions, finest));
        for (int grown = 0; grown < 1000; ++grown) {
            centre = std::round((low + high) / 2 / step) * step;
            if (holds(centre, step))
                break;
            step = roundStep(step * 1.01);
        }
    }
    return {centre - half * step, centre + half * step, step};
}

std::vector<double> ticksOver(double low, double high, double step)
{
    std::vector<double> ticks;
    if (!(step > 0) || !(high >= low) || !std::isfinite(high - low))
        return ticks;
    // From whole multiples, not by adding the step up: sums drift.
    const double first = std::ceil(low / step - 1e-6);
    const double last = std::floor(high / step + 1e-6);
    for (double n = first; n <= last && ticks.size() < 10000; ++n)
        ticks.push_back(n * step);
    return ticks;
}

QString engineeringSeconds(double seconds, double scale)
{
    return engineering(seconds, scale, AxisUnit::Seconds);
}

QString engineeringHertz(double hertz, double scale)
{
    return engineering(hertz, scale, AxisUnit::Hertz);
}

QString tickLabel(double value, double step, AxisUnit unit, double largest)
{
    const bool prefixed = unit != AxisUnit::Plain;
    const Prefix prefix = prefixed ? prefixFor(std::abs(largest), unit) : Prefix{1.0, ""};
    const double inUnit = step / prefix.factor;
    const int decimals = inUnit > 0 ? std::clamp(int(std::ceil(-std::log10(inUnit) - 1e-9)), 0, 12) : 0;
    double shown = std::round(value / step) * inUnit;
    if (shown == 0)
        shown = 0;  // no "-0"
    QString text = QString::number(shown, 'f', decimals);
    if (prefixed)
        text += QLatin1Char(' ') + QString::fromUtf8(prefix.symbol);
    return text;
}
