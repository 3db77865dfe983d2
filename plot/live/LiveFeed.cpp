// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LiveFeed.h"

#include "Descriptors.h"
#include "LiveModel.h"
#include "LogFollower.h"

#include <QTimer>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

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
    connect(&m_follower, &LogFollower::arrived, this, &LiveFeed::take);
    connect(&m_follower, &LogFollower::restarted, this, &LiveFeed::restart);
    connect(&m_follower, &LogFollower::ended, this, [this] { m_parser->finish(); });
    if (qobject_cast<FileFollower*>(&m_follower))
        m_model.setOlderReader([this](int index, qint64 offset) { readOlder(index, offset); });
}

LiveFeed::~LiveFeed() = default;

void LiveFeed::take(const QByteArray& bytes)
{
    m_parser->feed(bytes);
    if (!m_toldCarriageReturns && m_model.blocksRead() == 0 && m_parser->sawCarriageReturnInLine()) {
        m_toldCarriageReturns = true;
        emit warned(QStringLiteral("%1: %2").arg(m_follower.inputName(), carriageReturnHint()));
    }
}

void LiveFeed::restart()
{
    ++m_generation;
    m_toldCarriageReturns = false;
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
    emit warned(warningText(m_follower.inputName(), warning));
}

void LiveFeed::readOlder(int index, qint64 offset)
{
    const int generation = m_generation;
    // A descriptor of its own for the job: the follower may close its one
    // meanwhile, for a newer file.
    const int fd = m_follower.descriptor() >= 0 ? duplicateDescriptor(m_follower.descriptor()) : -1;
    if (fd < 0) {
        // Not from inside the model's own call.
        QTimer::singleShot(0, this, [this, index, generation] {
            if (generation == m_generation)
                m_model.olderRead(index, std::nullopt);
        });
        return;
    }
    m_work.run([this, fd, offset, index, generation]() -> BackgroundWork::Then {
        std::optional<LoggedWaveform> block = readBlockAt(fd, offset);
        ::close(fd);
        return [this, index, generation, block = std::move(block)]() mutable {
            if (generation == m_generation)
                m_model.olderRead(index, std::move(block));
        };
    });
}

std::optional<LoggedWaveform> LiveFeed::readBlockAt(int descriptor, qint64 offset)
{
    FirstBlock first;
    WaveformLogParser parser(first);
    QByteArray chunk(kRereadChunk, Qt::Uninitialized);
    while (!first.block) {
        const qint64 got = readAt(descriptor, chunk.data(), chunk.size(), offset);
        if (got <= 0) {
            parser.finish();
            break;
        }
        offset += got;
        parser.feed(QByteArrayView(chunk.data(), got));
    }
    return std::move(first.block);
}
