#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// One line of progress for the reply coming in: the command and the bytes
// so far; for a waveform block, with `expected` its whole size, also the
// share and the time left at `bitsPerSecond` (10 bits a byte).
QString progressText(const QByteArray& command, qint64 received, qint64 expected, std::uint32_t bitsPerSecond);

// "2 min 38 s", "38 s", "1 h 4 min".
QString durationText(qint64 seconds);
