// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LogCodec.h"

namespace {

constexpr char16_t kControlPictures = 0x2400;
constexpr char16_t kDeletePicture = 0x2421;
constexpr char16_t kHighControls = 0xE000;

// For example 0x01 becomes U+2401, 0x7F U+2421 and 0x85 U+E085; a tab stays a tab, and 0xA0-0xFF
// keep their values.
QChar displayOf(unsigned char byte)
{
    if (byte == '\t')
        return QChar(u'\t');
    if (byte < 0x20)
        return QChar(char16_t(kControlPictures + byte));
    if (byte == 0x7F)
        return QChar(kDeletePicture);
    if (byte >= 0x80 && byte < 0xA0)
        return QChar(char16_t(kHighControls + byte));
    return QChar(char16_t(byte));
}

} // namespace

bool isLogLineBreak(QChar c)
{
    // toRawText separates blocks with the paragraph separator, while bulk appends use line
    // separators inside a paragraph.
    return c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == u'\n';
}

QString logBytesToDisplay(QByteArrayView bytes, QChar lineBreak)
{
    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Only a CR followed by an LF becomes the line break. A lone CR becomes U+240D and a lone
        // LF U+240A, which captionMarkup turns back into line feeds.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            text += lineBreak;
            ++i;
        } else {
            text += displayOf(static_cast<unsigned char>(bytes[i]));
        }
    }
    return text;
}

QByteArray logDisplayToBytes(QStringView text)
{
    // At most two bytes a character (a line break); filled through a plain
    // pointer, since a saved log runs to millions of characters.
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    char* out = bytes.data();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // A line feed is under 0x100 but must become CR LF, so it is sent on to the line-break
        // branch.
        if (u < 0x100 && u != u'\n') {
            *out++ = char(u);
        } else if (isLogLineBreak(c)) {
            *out++ = '\r';
            *out++ = '\n';
        } else if (u >= kControlPictures && u < kControlPictures + 0x20) {
            *out++ = char(u - kControlPictures);
        } else if (u == kDeletePicture) {
            *out++ = char(0x7F);
        } else if (u >= kHighControls + 0x80 && u < kHighControls + 0xA0) {
            *out++ = char(u - kHighControls);
        } else {
            *out++ = '?';
        }
    }
    // Cuts the buffer to the bytes written, which is fewer than the reserved two a character
    // unless every character was a line break.
    bytes.truncate(out - bytes.constData());
    return bytes;
}
