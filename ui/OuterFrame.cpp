// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "OuterFrame.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

OuterFrame::OuterFrame(QWidget& window)
    : m_window(window)
{
    m_window.installEventFilter(this);
}

QSize OuterFrame::size() const
{
    return m_window.frameGeometry().size();
}

void OuterFrame::setSize(QSize outer)
{
    if (!m_framed)
        m_wanted = outer;
    m_window.resize(outer.shrunkBy(margins()));
}

void OuterFrame::setHeight(int outerHeight)
{
    setSize(QSize(size().width(), outerHeight));
}

QMargins OuterFrame::margins() const
{
    const QWindow* handle = m_window.windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

bool OuterFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window) {
        // The platform window exists from the first show on.
        if (event->type() == QEvent::Show && m_window.windowHandle()) {
            m_window.windowHandle()->installEventFilter(this);
            fitOnceFramed();
        }
        return false;
    }
    // Qt on X11 sends nothing when the frame extents arrive. It rereads them
    // whenever the window manager configures the window, as it does when it
    // puts the window into its frame: the resize, move or exposure that
    // follows is the moment to look.
    switch (event->type()) {
    case QEvent::Expose:
    case QEvent::Move:
    case QEvent::Resize:
        fitOnceFramed();
        break;
    default:
        break;
    }
    return false;
}

void OuterFrame::fitOnceFramed()
{
    if (m_framed || margins().isNull())
        return;
    m_framed = true;
    m_window.removeEventFilter(this);
    if (QWindow* handle = m_window.windowHandle())
        handle->removeEventFilter(this);
    // Once the event that told has been delivered: the window still takes
    // its geometry from that event after this filter.
    if (m_wanted.isValid())
        QMetaObject::invokeMethod(this, [this] { setSize(m_wanted); }, Qt::QueuedConnection);
}
