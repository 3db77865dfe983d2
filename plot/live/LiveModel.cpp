// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LiveModel.h"

#include <algorithm>
#include <set>

namespace {

// Older blocks read again are few at a time: the one stepped to and the
// other channel's beside it, and a few steps back and forth.
constexpr std::size_t kRereadKept = 8;

// FNV-1a over the block's channel, indices and samples.
std::uint64_t fingerprintOf(const LoggedWaveform& block)
{
    std::uint64_t hash = 0xcbf29ce484222325u;
    auto mix = [&](std::uint64_t value) {
        hash ^= value;
        hash *= 0x100000001b3u;
    };
    mix(std::uint64_t(block.channel));
    for (std::size_t i = 0; i < block.samples.size(); ++i)
        mix(std::uint64_t(block.indices[i]) << 16 | std::uint16_t(block.samples[i]));
    return hash;
}

} // namespace

LiveModel::LiveModel(int kept, QObject* parent)
    : QObject(parent)
    , m_kept(std::max(kept, 1))
{
}

void LiveModel::setOlderReader(OlderReader reader)
{
    m_reader = std::move(reader);
}

void LiveModel::restart()
{
    m_wantedNumber = 0;
    if (!m_following) {
        if (const Entry* standing = entryAt(m_position))
            m_wantedNumber = standing->number;
    }
    m_entries.clear();
    m_decoded.clear();
    m_reread.clear();
    m_asked.clear();
    m_changed.clear();
    m_firstKept = 0;
    m_position = -1;
    emit changed();
}

void LiveModel::add(LoggedWaveform waveform, qint64 offset)
{
    const int index = blocksRead();
    const int number = waveform.number;
    m_entries.push_back({number, waveform.channel, offset, m_reader ? fingerprintOf(waveform) : 0, waveform.voltsPerDivision});
    m_decoded.emplace(index, std::make_shared<const LoggedWaveform>(std::move(waveform)));
    while (int(m_decoded.size()) > m_kept)
        m_decoded.erase(m_decoded.begin());
    if (!m_reader) {
        while (m_firstKept < m_decoded.begin()->first) {
            m_entries.pop_front();
            ++m_firstKept;
        }
    }

    if (m_following) {
        m_position = index;
    } else if (m_wantedNumber != 0) {
        // Until the block the view stood on comes back, stand on the newest.
        m_position = index;
        if (number == m_wantedNumber)
            m_wantedNumber = 0;
    }
    m_position = std::max(m_position, m_firstKept);
    emit changed();
}

void LiveModel::setPosition(int index)
{
    if (blocksRead() == 0)
        return;
    m_position = std::clamp(index, m_firstKept, blocksRead() - 1);
    m_wantedNumber = 0;
    emit changed();
}

void LiveModel::stepBack()
{
    m_following = false;
    setPosition(m_position - 1);
}

void LiveModel::stepForward()
{
    m_following = false;
    setPosition(m_position + 1);
}

void LiveModel::follow()
{
    m_following = true;
    setPosition(blocksRead() - 1);
}

const LiveModel::Entry* LiveModel::entryAt(int index) const
{
    if (index < m_firstKept || index >= blocksRead())
        return nullptr;
    return &m_entries[std::size_t(index - m_firstKept)];
}

std::shared_ptr<const LoggedWaveform> LiveModel::block(int index) const
{
    if (const auto found = m_decoded.find(index); found != m_decoded.end())
        return found->second;
    if (const auto found = m_reread.find(index); found != m_reread.end())
        return found->second;
    return nullptr;
}

void LiveModel::ask(int index)
{
    const Entry* entry = entryAt(index);
    if (!entry || !m_reader || m_asked.count(index) || m_changed.count(index) || block(index))
        return;
    m_asked.insert(index);
    m_reader(index, entry->offset);
}

void LiveModel::olderRead(int index, std::optional<LoggedWaveform> waveform)
{
    if (!m_asked.erase(index))
        return;
    const Entry* entry = entryAt(index);
    if (!entry)
        return;
    if (!waveform || fingerprintOf(*waveform) != entry->fingerprint) {
        m_changed.insert(index);
        emit changed();
        return;
    }
    // Read on its own, the block counts itself the first of the log, and
    // has no scale.
    waveform->number = entry->number;
    waveform->voltsPerDivision = entry->voltsPerDivision;
    if (m_reread.size() >= kRereadKept) {
        // Forget the one farthest from where the view stands.
        auto farthest = std::max_element(m_reread.begin(), m_reread.end(), [&](const auto& a, const auto& b) {
            return std::abs(a.first - m_position) < std::abs(b.first - m_position);
        });
        m_reread.erase(farthest);
    }
    m_reread.emplace(index, std::make_shared<const LoggedWaveform>(std::move(*waveform)));
    emit changed();
}

LiveModel::Standing LiveModel::standing() const
{
    if (!entryAt(m_position))
        return Standing::Nothing;
    if (block(m_position))
        return Standing::Shown;
    return m_changed.count(m_position) ? Standing::Changed : Standing::Reading;
}

int LiveModel::standingNumber() const
{
    const Entry* entry = entryAt(m_position);
    return entry ? entry->number : 0;
}

std::vector<std::shared_ptr<const LoggedWaveform>> LiveModel::shown()
{
    std::vector<std::shared_ptr<const LoggedWaveform>> blocks;
    const Entry* standingEntry = entryAt(m_position);
    if (!standingEntry)
        return blocks;
    std::vector<int> wanted;
    const auto standing = block(m_position);
    if (standing)
        blocks.push_back(standing);
    else
        wanted.push_back(m_position);
    std::set<int> channels{standingEntry->channel};
    // Channels are few; once a stretch of kept blocks has brought no new
    // one, no older block will be shown either.
    int sinceNew = 0;
    for (int index = m_position - 1; index >= m_firstKept && sinceNew < m_kept; --index, ++sinceNew) {
        const Entry* entry = entryAt(index);
        if (channels.count(entry->channel))
            continue;
        channels.insert(entry->channel);
        sinceNew = 0;
        if (const auto other = block(index))
            blocks.push_back(other);
        else
            wanted.push_back(index);
    }
    // Until the block the view stands on is in, it shows nothing rather
    // than another block's partner alone.
    if (!standing)
        blocks.clear();
    for (const int index : wanted)
        ask(index);
    return blocks;
}
