// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "Limits.h"

#include "Numbers.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Does a linear, exact byte comparison against each column and returns a row of the static table.
// It gives null for an unknown name.
const Figure* figureNamed(const QByteArray& name)
{
    for (const Figure& figure : figureTable()) {
        if (name == figure.column)
            return &figure;
    }
    return nullptr;
}

// Gives the columns in table order, such as "min, max, peak_to_peak, …", for the unknown-figure
// message.
QString figureNames()
{
    QStringList names;
    for (const Figure& figure : figureTable())
        names << QLatin1String(figure.column);
    return names.join(QStringLiteral(", "));
}

// A whole finite number in the C locale's spelling; none otherwise.
std::optional<double> numberIn(const QByteArray& text)
{
    double value = 0;
    const char* end = text.constData() + text.size();
    // from_chars does not skip whitespace or accept a leading '+'. The ptr check rejects trailing
    // text such as "5Hz", and isfinite rejects the "inf" and "nan" that from_chars does parse.
    const auto [ptr, ec] = std::from_chars(text.constData(), end, value);
    if (text.isEmpty() || ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Empty when `unit` may follow `figure`'s numbers; otherwise why not.
QString unitProblem(const Figure& figure, const QByteArray& unit, SampleUnit samples)
{
    const QString name = QLatin1String(figure.column);
    // parse calls this only with a non-empty unit word. A ratio therefore falls through to the
    // refusal after the switch for any unit at all.
    switch (figure.unit) {
    case FigureUnit::Value:
        if (unit == "V")
            return samples == SampleUnit::Volts ? QString() : QStringLiteral("%1 in V needs --volts").arg(name);
        if (unit == "counts")
            return samples == SampleUnit::Counts ? QString() : QStringLiteral("%1 in counts, but --volts gives it in V").arg(name);
        return QStringLiteral("%1 is in V (with --volts) or counts, not \"%2\"").arg(name, QString::fromUtf8(unit));
    case FigureUnit::Hertz:
        return unit == "Hz" ? QString() : QStringLiteral("%1 is in Hz, not \"%2\"").arg(name, QString::fromUtf8(unit));
    case FigureUnit::Seconds:
        return unit == "s" ? QString() : QStringLiteral("%1 is in s, not \"%2\"").arg(name, QString::fromUtf8(unit));
    case FigureUnit::Ratio:
        break;
    }
    return QStringLiteral("%1 is a ratio, with no unit (\"%2\")").arg(name, QString::fromUtf8(unit));
}

} // namespace

// With neither bound set, value_or(0) would give "<= 0", but parse never stores such a limit.
QString Limit::text() const
{
    if (low && high)
        return shortestNumber(*low) + QStringLiteral(" .. ") + shortestNumber(*high);
    if (low)
        return QStringLiteral(">= ") + shortestNumber(*low);
    return QStringLiteral("<= ") + shortestNumber(high.value_or(0));
}

// Reads line by line and stops at the first fault. `section` and `sectionChannel` are set by the
// latest [channel N] header and used by every figure line after it.
std::optional<Limits> Limits::parse(const QByteArray& text, const QString& name, SampleUnit unit, QString& error)
{
    Limits limits;
    std::vector<Limit>* section = nullptr;
    int sectionChannel = 0;
    // Splitting is on '\n' only. A '\r' from CRLF line ends is removed later by trimmed().
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNumber = int(i) + 1;
        auto refuse = [&](const QString& why) {
            error = QStringLiteral("%1, line %2: %3").arg(name).arg(lineNumber).arg(why);
            return std::nullopt;
        };
        QByteArray line = lines[i];
        // The comment is cut before trimming, so a line holding only a comment becomes empty and
        // is skipped.
        if (const qsizetype hash = line.indexOf('#'); hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // Either bracket makes the line a header. A half bracket is then reported as missing its
        // partner instead of being read as a figure.
        if (line.startsWith('[') || line.endsWith(']')) {
            if (!line.startsWith('['))
                return refuse(QStringLiteral("missing [ before \"%1\"").arg(QString::fromUtf8(line)));
            if (!line.endsWith(']'))
                return refuse(QStringLiteral("missing ] after \"%1\"").arg(QString::fromUtf8(line)));
            // simplified() lets "[ channel   2 ]" through. numberIn also accepts "2.0" or "2e0",
            // which compare equal to 2.
            const QList<QByteArray> words = line.mid(1, line.size() - 2).simplified().split(' ');
            const std::optional<double> channel = words.size() == 2 ? numberIn(words[1]) : std::nullopt;
            if (words.size() != 2 || words[0] != "channel" || !channel || (*channel != 1 && *channel != 2))
                return refuse(QStringLiteral("expected [channel 1] or [channel 2], not %1").arg(QString::fromUtf8(line)));
            sectionChannel = int(*channel);
            // operator[] creates the channel's vector, so a header with no figures still leaves an
            // empty entry. std::map keeps element addresses across later insertions, so `section`
            // stays valid.
            section = &limits.channels[sectionChannel];
            continue;
        }
        // figure = lo .. hi, figure = >= lo, figure >= lo (and <=)
        qsizetype split = line.indexOf('=');
        // Stepping back over '>' or '<' splits "duty_cycle >= 0.45" before ">=", which keeps the
        // operator in `range`. With "duty_cycle = >= 0.45" the bare '=' is found first.
        if (split > 0 && (line[split - 1] == '>' || line[split - 1] == '<'))
            --split;
        // -1 means there is no '='. 0 means an empty figure name, as in ">= 4".
        if (split <= 0)
            return refuse(QStringLiteral("expected \"figure = low .. high\", \">= low\" or \"<= high\", not \"%1\"")
                              .arg(QString::fromUtf8(line)));
        const QByteArray figureName = line.left(split).trimmed();
        QByteArray range = line.mid(split).trimmed();
        // Drops a bare leading '=', but "== 5" is left as it is and later fails as a bad range.
        if (range.startsWith("=") && !range.startsWith("=="))
            range = range.mid(1).trimmed();
        const Figure* figure = figureNamed(figureName);
        if (!figure)
            return refuse(QStringLiteral("unknown figure \"%1\"; expected one of %2").arg(QString::fromUtf8(figureName), figureNames()));
        // The figure is looked up first, so an unknown name is reported even before any header.
        if (!section)
            return refuse(QStringLiteral("%1 before any [channel N]").arg(QString::fromUtf8(figureName)));
        // Only the current section is searched. A figure may have limits in both channels, and a
        // repeated header adds to the same vector.
        for (const Limit& earlier : *section) {
            if (earlier.figure == figure)
                return refuse(QStringLiteral("%1 is limited already in [channel %2], line %3")
                                  .arg(QString::fromUtf8(figureName))
                                  .arg(sectionChannel)
                                  .arg(earlier.line));
        }
        Limit limit{figure, std::nullopt, std::nullopt, lineNumber};
        QList<QByteArray> words = range.simplified().split(' ');
        auto badRange = [&] {
            return refuse(QStringLiteral("%1: expected \"low .. high\", \">= low\" or \"<= high\", not \"%2\"")
                              .arg(QString::fromUtf8(figureName), QString::fromUtf8(range)));
        };
        QByteArray unitWord;
        // Takes a trailing unit off: 4 words as in "495 .. 505 Hz", or 3 words that start with an
        // operator, as in ">= 0.45 V". A 3-word "495 .. 505" keeps all three words.
        if (words.size() == 4 || (words.size() == 3 && (words[0] == ">=" || words[0] == "<="))) {
            unitWord = words.takeLast();
        }
        if (words.size() == 3 && words[1] == "..") {
            limit.low = numberIn(words[0]);
            limit.high = numberIn(words[2]);
            if (!limit.low || !limit.high)
                return badRange();
            // Equal ends are allowed, so "5 .. 5" admits only 5.
            if (*limit.low > *limit.high)
                return refuse(QStringLiteral("%1: reversed range %2 (low first)").arg(QString::fromUtf8(figureName), QString::fromUtf8(range)));
        } else if (words.size() == 2 && (words[0] == ">=" || words[0] == "<=")) {
            (words[0] == ">=" ? limit.low : limit.high) = numberIn(words[1]);
            // Only one bound was assigned, so both are empty exactly when its number failed to
            // parse.
            if (!limit.low && !limit.high)
                return badRange();
        } else {
            return badRange();
        }
        // The unit is checked only after the numbers parse, so a bad number is reported before a
        // bad unit.
        if (!unitWord.isEmpty()) {
            if (const QString problem = unitProblem(*figure, unitWord, unit); !problem.isEmpty())
                return refuse(problem);
        }
        section->push_back(limit);
    }
    // Empty or comment-only text gives Limits with no channels, under which no block is judged.
    return limits;
}

std::optional<Limits> Limits::read(const QString& path, SampleUnit unit, QString& error)
{
    QFile file(path);
    // A directory is refused before opening and is reported with the system's text for EISDIR.
    if (QFileInfo(path).isDir()) {
        error = QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(EISDIR)));
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    const QByteArray text = file.readAll();
    // readAll signals no failure itself, so the device's error is checked after it.
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return parse(text, path, unit, error);
}
