// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "CaptionLabel.h"

#include "LogCodec.h"

namespace {

// Escapes only the three characters that rich text would read as markup; every other character
// goes in as it is.
void appendEscaped(QString& markup, QChar c)
{
    if (c == u'<')
        markup += QLatin1String("&lt;");
    else if (c == u'>')
        markup += QLatin1String("&gt;");
    else if (c == u'&')
        markup += QLatin1String("&amp;");
    else
        markup += c;
}

} // namespace

QString captionMarkup(QByteArrayView caption)
{
    QByteArray text(caption.data(), caption.size());
    // CR LF must become LF before lone CRs do: the other order would turn "\r\n" into two line
    // feeds and so two line breaks.
    text.replace("\r\n", "\n").replace('\r', '\n');
    // Control bytes show as the log shows them; line feeds break lines.
    const QString shown = logBytesToDisplay(text).replace(QChar(0x240A), QChar(u'\n'));

    // The pre style keeps runs of spaces and stops the label from wrapping the caption.
    QString markup = QStringLiteral("<span style=\"white-space:pre\">");
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown[i];
        if (c == u'\n') {
            markup += QLatin1String("<br>");
        } else if (c == u'&' && i + 1 < shown.size()) {
            const QChar next = shown[++i];
            if (next == u'&') {
                markup += QLatin1String("&amp;");
            } else if (next == u'\n') {
                markup += QLatin1String("<br>");
            } else {
                markup += QLatin1String("<u>");
                appendEscaped(markup, next);
                markup += QLatin1String("</u>");
            }
        } else if (c != u'&') {
            appendEscaped(markup, c);
        }
    }
    markup += QLatin1String("</span>");
    return markup;
}

namespace {

// Captions with nothing to mark up are shown as plain text, which costs a
// label far less than rich text.
bool isPlain(QByteArrayView caption)
{
    for (const char c : caption) {
        const auto byte = static_cast<unsigned char>(c);
        // These are the bytes that markup or the log's mapping would change: the accelerator sign,
        // control bytes (tab, CR and LF among them), DEL and 0x80-0x9F.
        if (byte == '&' || byte < 0x20 || (byte >= 0x7F && byte < 0xA0))
            return false;
    }
    return true;
}

} // namespace

CaptionLabel::CaptionLabel(QWidget* parent)
    : QLabel(parent)
{
    setWordWrap(false);
}

void CaptionLabel::setCaption(QByteArrayView caption)
{
    // The empty-text test lets the first call through even when its caption equals the initially
    // empty m_caption.
    if (caption == m_caption && !text().isEmpty())
        return;
    m_caption = caption.toByteArray();
    if (isPlain(caption)) {
        setTextFormat(Qt::PlainText);
        // Plain bytes map to the Latin-1 characters of the same value, as logBytesToDisplay maps
        // them.
        setText(QString::fromLatin1(caption.data(), caption.size()));
    } else {
        setTextFormat(Qt::RichText);
        setText(captionMarkup(caption));
    }
    // Resizes the label to fit its new text.
    adjustSize();
}
