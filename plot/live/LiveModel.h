// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "format/WaveformLog.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// The blocks a live view has read, and where the view stands among them.
// Only the newest are kept decoded, so hours of streaming keep memory flat:
// older blocks of a file are read again from their place in it when they
// are wanted; those of a stream are gone.
class LiveModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultKept = 200;

    // Asks for the block at `index`, whose text begins at `offset` of the
    // file, to be read again; the answer comes later, through olderRead().
    using OlderReader = std::function<void(int index, qint64 offset)>;

    explicit LiveModel(int kept = kDefaultKept, QObject* parent = nullptr);

    // With a reader, blocks past the newest `kept` are reached through it;
    // without one (a stream) they are dropped.
    void setOlderReader(OlderReader reader);
    // The block at `index` as read again; nothing when it could not be. A
    // block that is not the one read first (the file changed) is refused.
    void olderRead(int index, std::optional<LoggedWaveform> block);

    // The source starts over (a file replaced): every block is forgotten,
    // but the place of a view that does not follow is taken up again when
    // a block of that number comes back.
    void restart();
    void add(LoggedWaveform block, qint64 offset);

    int blocksRead() const { return m_firstKept + int(m_entries.size()); }
    // Blocks of a stream that were dropped to keep memory flat.
    int blocksDropped() const { return m_reader ? 0 : m_firstKept; }
    int decodedCount() const { return int(m_decoded.size()); }

    bool following() const { return m_following; }
    // The block the view stands on, from 0 for the first read; -1 with none.
    int position() const { return m_position; }
    void stepBack();
    void stepForward();
    void follow();

    // The block at `position`, then the newest block of each other channel
    // at or before it; empty with no block, or while the one the view
    // stands on is being read again. Asks for the older ones it lacks.
    std::vector<std::shared_ptr<const LoggedWaveform>> shown();

    enum class Standing { Nothing, Shown, Reading, Changed };
    // Whether the block the view stands on can be shown, is being read
    // again, or is no longer in the file as it was.
    Standing standing() const;
    // The log's number of the block the view stands on; 0 with none.
    int standingNumber() const;

signals:
    // A block arrived, the source started over, the view moved, or an
    // older block was read again.
    void changed();

private:
    struct Entry {
        int number = 0;
        int channel = 0;
        qint64 offset = 0;
        std::uint64_t fingerprint = 0;  // of the samples, to know the block when it is read again
        // From the settings logged before the block, which a block read
        // again on its own does not see.
        std::optional<double> voltsPerDivision;
    };

    const Entry* entryAt(int index) const;
    std::shared_ptr<const LoggedWaveform> block(int index) const;
    void ask(int index);
    void setPosition(int index);

    int m_kept;
    OlderReader m_reader;
    // Every block still reachable, from block m_firstKept on.
    std::deque<Entry> m_entries;
    int m_firstKept = 0;
    // The newest blocks, and a few older ones read again, by position.
    std::map<int, std::shared_ptr<const LoggedWaveform>> m_decoded;
    std::map<int, std::shared_ptr<const LoggedWaveform>> m_reread;
    std::set<int> m_asked;    // being read again
    std::set<int> m_changed;  // read again, but no longer as they were
    int m_position = -1;
    bool m_following = true;
    int m_wantedNumber = 0;  // after a restart, the log's number of the block the view stood on
};
