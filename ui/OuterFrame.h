// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QMargins>
#include <QObject>
#include <QSize>

class QWidget;

// A top-level window's outer frame: its client area plus the decoration a
// window manager puts around it. Sizes given here are outer sizes.
//
// The decoration is known only once a window manager has framed the
// window; on X11 that happens after the first show, at no fixed time. The
// size asked for until then is applied again, once, when the frame becomes
// known; a size the user gives the window later is left alone. Without a
// window manager the frame stays empty and the outer size is the client
// size.
class OuterFrame : public QObject {
public:
    explicit OuterFrame(QWidget& window);

    QSize size() const;
    void setSize(QSize outer);
    // Keeps the outer width.
    void setHeight(int outerHeight);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMargins margins() const;
    void fitOnceFramed();

    QWidget& m_window;
    QSize m_wanted;
    bool m_framed = false;
};
