// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LiveFeed.h"

#include "LiveModel.h"
#include "LogFollower.h"

#include <QFile>

namespace {

constexpr qint64 kRereadChunk = 1 << 16;

// Takes the first block a parser hands out, and nothing else.
class FirstBlock : public WaveformLogSink {
public:
    void waveform(LoggedWaveform&& waveform) override
    {
        if (!block)
            block = std::move(waveform);
    }
    void warning(LogWarning&&) override {}

    std::optional<LoggedWaveform> block;
};

} // namespace

LiveFeed::LiveFeed(LogFollower& follower, LiveModel& model, QObject* parent)
    : QObject(parent)
    , m_follower(follower)
    , m_model(model)
    , m_parser(std::make_unique<WaveformLogParser>(static_cast<WaveformLogSink&>(*this)))
{
    connect(&m_follower, &LogFollower::arrived, this, [this](const QByteArray& bytes) { m_parser->feed(bytes); });
    connect(&m_follower, &LogFollower::restarted, this, &LiveFeed::restart);
    connect(&m_follower, &LogFollower::ended, this, [this] { m_parser->finish(); });
    if (const auto* file = qobject_cast<FileFollower*>(&m_follower)) {
        const QString path = file->path();
        m_model.setOlderReader([path](qint64 offset) { return readBlockAt(path, offset); });
    }
}

LiveFeed::~LiveFeed() = default;

void LiveFeed::restart()
{
    m_parser = std::make_unique<WaveformLogParser>(static_cast<WaveformLogSink&>(*this));
    m_model.restart();
}

void LiveFeed::waveform(LoggedWaveform&& waveform)
{
    const qint64 offset = waveform.offset;
    m_model.add(std::move(waveform), offset);
}

void LiveFeed::warning(LogWarning&& warning)
{
    emit warned(QStringLiteral("%1, line %2: %3").arg(m_follower.inputName()).arg(warning.line).arg(warning.text));
}

std::optional<LoggedWaveform> LiveFeed::readBlockAt(const QString& path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return std::nullopt;
    FirstBlock first;
    WaveformLogParser parser(first);
    QByteArray chunk;
    while (!first.block) {
        chunk = file.read(kRereadChunk);
        if (chunk.isEmpty()) {
            parser.finish();
            break;
        }
        parser.feed(chunk);
    }
    return std::move(first.block);
}
