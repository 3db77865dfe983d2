// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "BlockAverage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// What in `block` differs from the average's first block; empty when
// nothing does.
QString difference(const LoggedWaveform& first, const LoggedWaveform& block)
{
    // The checks run in this order, so a block that differs in several ways is reported by the
    // first of interval, samples and scale. The indices are compared as whole vectors, so one
    // sample more, or one at another index, counts as different samples.
    if (block.intervalText != first.intervalText)
        return QStringLiteral("interval");
    if (block.indices != first.indices)
        return QStringLiteral("samples");
    if (block.voltsPerDivision != first.voltsPerDivision)
        return QStringLiteral("scale");
    return {};
}

} // namespace

BlockAverage::BlockAverage(int count, Output output, Note note)
    : m_count(count)
    , m_output(std::move(output))
    , m_note(std::move(note))
{
}

// A differing block first sends the channel's running average short and erases it, and only then
// calls try_emplace. That order makes the differing block start a fresh average instead of being
// summed into the old one.
void BlockAverage::add(LoggedWaveform&& block)
{
    const auto found = m_channels.find(block.channel);
    if (found != m_channels.end()) {
        if (const QString differs = difference(found->second.first, block); !differs.isEmpty()) {
            m_note(QStringLiteral("block %1 (channel %2) differs in its %3 from block %4 before it: their average "
                                  "holds %5 of %6 blocks, and a new one starts")
                       .arg(block.number)
                       .arg(block.channel)
                       .arg(differs)
                       .arg(found->second.lastNumber)
                       .arg(found->second.blocks)
                       .arg(m_count));
            send(found->second);
            m_channels.erase(found);
        }
    }
    auto [at, fresh] = m_channels.try_emplace(block.channel);
    Running& running = at->second;
    // Taken from `values` where the block has them, otherwise from its integer samples as doubles,
    // so the sums are always in doubles.
    const std::vector<double> values = !block.values.empty()
        ? block.values
        : std::vector<double>(block.samples.begin(), block.samples.end());
    // A fresh average seeds its sums with this block's values. `first` keeps the rest of the
    // block, its sample arrays cleared, because only the sums are needed from now on.
    if (fresh) {
        running.sums = values;
        running.first = std::move(block);
        running.first.samples.clear();
        running.first.values.clear();
    } else {
        for (std::size_t i = 0; i < values.size(); ++i)
            running.sums[i] += values[i];
    }
    // For a fresh average the number is read from `first`, since `block` has just been moved into
    // it.
    running.lastNumber = fresh ? running.first.number : block.number;
    // With a count of 3, a channel's blocks 1, 2 and 3 send one average on the third, and the
    // erase makes its fourth block start a new one.
    if (++running.blocks == m_count) {
        send(running);
        m_channels.erase(at);
    }
}

void BlockAverage::finish()
{
    // The unfinished averages go out in ascending channel order. For example, blocks 1 and 4 of
    // channel 2 with a count of 4 are noted as "blocks 1 to 4" holding 2 of 4 blocks.
    for (auto& [channel, running] : m_channels) {
        m_note(QStringLiteral("the log ends with the average of channel %1's %2 unfinished: it holds %3 of %4 blocks")
                   .arg(channel)
                   .arg(running.blocks == 1 ? QStringLiteral("block %1").arg(running.first.number)
                                            : QStringLiteral("blocks %1 to %2").arg(running.first.number).arg(running.lastNumber))
                   .arg(running.blocks)
                   .arg(m_count));
        send(running);
    }
    // The map is cleared once, after the loop: each send has moved out of its entry, and erasing
    // inside the range-for would invalidate the iteration.
    m_channels.clear();
}

void BlockAverage::send(Running& running)
{
    // Moves `first` and `sums` out of `running`, so the caller must erase that entry afterwards;
    // both callers do.
    LoggedWaveform average = std::move(running.first);
    average.command += (running.blocks == 1 ? QStringLiteral(" (average of 1 block, %1)").arg(average.number)
                                            : QStringLiteral(" (average of %1 blocks, %2 to %3)")
                                                  .arg(running.blocks)
                                                  .arg(average.number)
                                                  .arg(running.lastNumber))
                           .toLatin1();
    // The trim drops the leading space the suffix adds when the command is empty.
    average.command = average.command.trimmed();
    average.values = std::move(running.sums);
    average.samples.resize(average.values.size());
    // Each sum becomes a mean. The rounded copy is clamped to the int16 range: a mean of 32767.6
    // rounds to 32768 and is stored as 32767, and -2.5 rounds away from zero to -3.
    for (std::size_t i = 0; i < average.values.size(); ++i) {
        average.values[i] /= running.blocks;
        average.samples[i] = std::int16_t(std::clamp(std::round(average.values[i]), double(std::numeric_limits<std::int16_t>::min()),
                                                     double(std::numeric_limits<std::int16_t>::max())));
    }
    m_output(std::move(average));
}
