// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "Verdicts.h"

#include "Numbers.h"

#include <QStringList>

QString FigureCheck::text() const
{
    const QString name = QLatin1String(limit->figure->column);
    // The cases are tested in order: no value, below low, above high, and otherwise inside the
    // limit.
    if (!value)
        return QStringLiteral("%1 empty (limit %2)").arg(name, limit->text());
    if (limit->low && *value < *limit->low)
        return QStringLiteral("%1 %2 < %3").arg(name, shortestNumber(*value), shortestNumber(*limit->low));
    if (limit->high && *value > *limit->high)
        return QStringLiteral("%1 %2 > %3").arg(name, shortestNumber(*value), shortestNumber(*limit->high));
    return QStringLiteral("%1 %2 in %3").arg(name, shortestNumber(*value), limit->text());
}

// With no checks this gives true, which is why line() asks judged() first.
bool BlockVerdict::passed() const
{
    for (const FigureCheck& check : checks) {
        if (!check.passed())
            return false;
    }
    return true;
}

QString BlockVerdict::line() const
{
    const QString head = QStringLiteral("block %1 channel %2: ").arg(block).arg(channel);
    // Without this test first, an unjudged block would read PASS.
    if (!judged())
        return head + QStringLiteral("no limits");
    if (passed())
        return head + QStringLiteral("PASS");
    QStringList failures;
    // Only the failing checks are listed, joined by ", ".
    for (const FigureCheck& check : checks) {
        if (!check.passed())
            failures << check.text();
    }
    return head + QStringLiteral("FAIL ") + failures.join(QStringLiteral(", "));
}

// The checks follow the file's order for the channel and point into `limits`, which must outlive
// the verdict. A figure the block lacks gives an empty value and so fails.
BlockVerdict judgeBlock(const Limits& limits, int block, int channel, const Measurements& figures)
{
    BlockVerdict verdict{block, channel, {}};
    // A channel with no section, or a header with no figure lines, leaves no checks, and the block
    // is not judged.
    if (const std::vector<Limit>* own = limits.of(channel)) {
        for (const Limit& limit : *own)
            verdict.checks.push_back({&limit, limit.figure->of(figures)});
    }
    return verdict;
}

// Each verdict adds one to exactly one of the three counts.
void VerdictTally::count(const BlockVerdict& verdict)
{
    if (!verdict.judged())
        ++unjudged;
    else if (verdict.passed())
        ++passed;
    else
        ++failed;
}

QString VerdictTally::summary() const
{
    // The total is all three counts, and only a total of 1 drops the plural "s".
    QString text = QStringLiteral("%1 block%2: %3 passed, %4 failed")
                       .arg(passed + failed + unjudged)
                       .arg(passed + failed + unjudged == 1 ? "" : "s")
                       .arg(passed)
                       .arg(failed);
    if (unjudged > 0)
        text += QStringLiteral(", %1 without limits").arg(unjudged);
    return text;
}
