#include "CaptionLabel.h"

#include "LogCodec.h"

namespace {

void AppendEscaped(QString& markup, QChar c)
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

QString CaptionMarkup(QByteArrayView caption)
{
    QByteArray text(caption.data(), caption.size());
    text.replace("\r\n", "\n").replace('\r', '\n');
    // Control bytes show as the log shows them; line feeds break lines.
    const QString shown = LogBytesToDisplay(text).replace(QChar(0x240A), QChar(u'\n'));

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
                AppendEscaped(markup, next);
                markup += QLatin1String("</u>");
            }
        } else if (c != u'&') {
            AppendEscaped(markup, c);
        }
    }
    markup += QLatin1String("</span>");
    return markup;
}

namespace {

// Captions with nothing to mark up are shown as plain text, which costs a
// label far less than rich text.
bool IsPlain(QByteArrayView caption)
{
    for (const char c : caption) {
        const auto byte = static_cast<unsigned char>(c);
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

void CaptionLabel::SetCaption(QByteArrayView caption)
{
    if (caption == m_caption && !text().isEmpty())
        return;
    m_caption = caption.toByteArray();
    if (IsPlain(caption)) {
        setTextFormat(Qt::PlainText);
        setText(QString::fromLatin1(caption.data(), caption.size()));
    } else {
        setTextFormat(Qt::RichText);
        setText(CaptionMarkup(caption));
    }
    adjustSize();
}
