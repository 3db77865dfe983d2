// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "format/LogForms.h"
#include "format/WaveformBlock.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <vector>

// What the log holds for one reply, line by line, each added by the append
// rule (LogText.h). poll/'s ReplyRenderer writes it through the forms here,
// and the readers (WaveformLogParser, the replay) read it back through them.
//
//   long banner                      every reply's head; a connection's
//   Polled At: dd/mm/yyyy hh:mm      starts with a short banner instead
//   short banner
//
// then, for the waveform commands:
//
//   the command                      ":acq1:mem"
//   long banner
//   header bytes 11 to 14 as numbers, run together (headerBytesAsNumbers)
//   the same bytes as characters, up to the first zero (headerBytesAsCharacters)
//   the header line                  blockHeaderLine (WaveformBlock.h)
//   4000 sample lines                " index,value" (writeSampleLine)
//   an empty line
//
// for "*lrn?", a line for each setting up to and including its ";", and the
// rest, each stripped of blanks and control characters at both ends; for
// any other reply, the command and then the reply's text.

// Whether three lines are a record's head: a long banner (a reply's) or a
// short one (a connection's), a time stamp, a short banner.
bool isRecordHead(QByteArrayView first, QByteArrayView second, QByteArrayView third);

using ExtraHeaderBytes = std::array<unsigned char, WaveformBlock::kExtraHeaderSize>;

// "0000", "1271000": each byte in decimal, with no separator.
QByteArray headerBytesAsNumbers(const ExtraHeaderBytes& bytes);
// The bytes as characters, zero bytes included: the append rule cuts the
// line before the first.
QByteArray headerBytesAsCharacters(const ExtraHeaderBytes& bytes);
// The ways a numbers line can be split back into four bytes.
std::vector<ExtraHeaderBytes> readHeaderBytesAsNumbers(QByteArrayView digits);

// The sample lines of a block, joined by CR LF as the log's bulk append
// takes them (LogText.h's appendLogLines), written into `buffer` (kept
// between blocks); `sampleAt(i)` gives sample i's value.
template <typename SampleAt>
QByteArrayView writeSampleLines(QByteArray& buffer, SampleAt sampleAt)
{
    constexpr int count = WaveformBlock::kSampleCount;
    // Each line and the join after it at most.
    buffer.resize(count * (kSampleLineMaxSize + 2));
    char* const start = buffer.data();
    char* at = start;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            *at++ = '\r';
            *at++ = '\n';
        }
        at = writeSampleLine(at, i, sampleAt(i));
    }
    return QByteArrayView(start, at - start);
}
