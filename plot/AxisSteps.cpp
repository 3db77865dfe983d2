// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "AxisSteps.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

struct Prefix {
    double factor;
    const char* symbol;
};

// The SI prefixes, largest first, quetta to quecto.
constexpr Prefix kPrefixes[] = {
    {1e30, "Q"}, {1e27, "R"},  {1e24, "Y"},  {1e21, "Z"},       {1e18, "E"},  {1e15, "P"},  {1e12, "T"},
    {1e9, "G"},  {1e6, "M"},   {1e3, "k"},   {1.0, ""},         {1e-3, "m"},  {1e-6, "\u00b5"}, {1e-9, "n"},
    {1e-12, "p"}, {1e-15, "f"}, {1e-18, "a"}, {1e-21, "z"},     {1e-24, "y"}, {1e-27, "r"}, {1e-30, "q"}};

const char* unitSymbolOf(AxisUnit unit)
{
    return unit == AxisUnit::Hertz ? "Hz" : "s";
}

// The largest prefix not above `largest`, none (a zero or a value past
// every prefix: written in scientific notation) when no prefix suits it.
// Seconds and hertz alike took no prefix above their own unit when the
// range was a bench's; "s" and "Hz" still suit 0 and values below a
// thousand.
std::optional<Prefix> prefixFor(double largest)
{
    if (!(largest > 0) || !std::isfinite(largest))
        return Prefix{1.0, ""};
    if (largest >= 1000 * kPrefixes[0].factor)
        return std::nullopt;
    for (const Prefix& prefix : kPrefixes) {
        if (largest >= prefix.factor * (1 - 1e-12))
            return prefix;
    }
    return std::nullopt;
}

QString withUnit(const QString& number, const char* prefix, AxisUnit unit)
{
    return number + QLatin1Char(' ') + QString::fromUtf8(prefix) + QLatin1String(unitSymbolOf(unit));
}

QString engineering(double value, double scale, AxisUnit unit)
{
    const std::optional<Prefix> prefix = prefixFor(std::abs(scale));
    if (!prefix)
        return withUnit(QString::number(value, 'g', 4), "", unit);
    return withUnit(QString::number(value / prefix->factor, 'g', 4), prefix->symbol, unit);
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
    const std::optional<Prefix> prefix = prefixed ? prefixFor(std::abs(largest)) : Prefix{1.0, ""};
    if (!prefix && step > 0) {
        // Past every prefix: as many figures as tell one line from the next.
        const int figures = std::clamp(
            int(std::floor(std::log10(std::abs(largest))) - std::floor(std::log10(step) + 1e-9)) + 1, 1, 17);
        double shown = std::round(value / step) * step;
        if (shown == 0)
            shown = 0;
        return withUnit(QString::number(shown, 'g', figures), "", unit);
    }
    const Prefix used = prefix.value_or(Prefix{1.0, ""});
    const double inUnit = step / used.factor;
    const int decimals = inUnit > 0 ? std::clamp(int(std::ceil(-std::log10(inUnit) - 1e-9)), 0, 12) : 0;
    double shown = std::round(value / step) * inUnit;
    if (shown == 0)
        shown = 0;  // no "-0"
    const QString text = QString::number(shown, 'f', decimals);
    return prefixed ? withUnit(text, used.symbol, unit) : text;
}

std::vector<LogTick> logTicksOver(double low, double high)
{
    std::vector<LogTick> ticks;
    if (!(low > 0) || !(high > low) || !std::isfinite(high))
        return ticks;
    const double decades = std::log10(high / low);
    if (decades < 1) {
        const double step = roundStep((high - low) / 5);
        for (const double value : ticksOver(low, high, step))
            ticks.push_back({value, step});
        return ticks;
    }
    const std::vector<double> mantissas = decades > 3 ? std::vector<double>{1} : std::vector<double>{1, 2, 5};
    for (int exponent = int(std::floor(std::log10(low))); exponent <= int(std::ceil(std::log10(high))); ++exponent) {
        const double decade = std::pow(10.0, exponent);
        for (const double mantissa : mantissas) {
            const double value = mantissa * decade;
            // Within a millionth of the ends, as ticksOver has them.
            if (value >= low * (1 - 1e-6) && value <= high * (1 + 1e-6))
                ticks.push_back({value, decade});
        }
    }
    return ticks;
}
