// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArrayView>
#include <QLabel>
#include <QString>

// Rich text that shows an 8-bit caption as a label of the old kind does:
// "&" marks the next character as the accelerator (underlined) and "&&"
// shows one "&"; CR LF, CR and LF start new lines; spaces are kept.
QString captionMarkup(QByteArrayView caption);

// A label that takes an 8-bit caption and sizes itself to it.
class CaptionLabel : public QLabel {
    Q_OBJECT

public:
    explicit CaptionLabel(QWidget* parent = nullptr);

    void setCaption(QByteArrayView caption);
    QByteArray caption() const { return m_caption; }

private:
    QByteArray m_caption;
};
