// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "PanelFrame.h"

#include "AxisSteps.h"

#include "OutputFile.h"
#include "PlotMessages.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include <cmath>

namespace {

constexpr int kLeftMargin = 70;
constexpr int kRightMargin = 20;
constexpr int kTopMargin = 34;
constexpr int kBottomMargin = 36;
constexpr int kTitleGap = 24;

const QColor kGrid(0xD8, 0xD8, 0xD8);
const QColor kCurve(0x00, 0x60, 0xC0);

void setPanelFont(QPainter& painter)
{
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
}

// The statistics on the right, the title cut to the room left, above the
// plot area so that they hide none of the curve.
void paintTitleRow(QPainter& painter, int index, const QString& title, const QString& figures)
{
    const QRect area = panelPlotArea(index);
    setPanelFont(painter);
    // The title row sits in the top margin, 6 pixels below the panel's top and kTopMargin − 8 = 26
    // high, so it never covers the plot area.
    const QRect titleRow(kLeftMargin, index * kPanelHeight + 6, area.width(), kTopMargin - 8);
    const QFontMetrics metrics(painter.font());
    // The title gets the plot width less the figures and a 24-pixel gap, and is cut with an
    // ellipsis to fit. With no figures it gets the whole width.
    const int titleRoom = area.width() - (figures.isEmpty() ? 0 : metrics.horizontalAdvance(figures) + kTitleGap);
    painter.setPen(Qt::black);
    painter.drawText(titleRow, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(title, Qt::ElideRight, titleRoom));
    painter.drawText(titleRow, Qt::AlignRight | Qt::AlignVCenter, figures);
}

} // namespace

QRect panelPlotArea(int index)
{
    // Panels are stacked down the picture, kPanelHeight apart. Panel 2's plot starts at
    // 2·kPanelHeight + 34, and it is kPanelWidth − 90 wide and kPanelHeight − 70 high.
    return QRect(kLeftMargin, index * kPanelHeight + kTopMargin, kPanelWidth - kLeftMargin - kRightMargin,
                 kPanelHeight - kTopMargin - kBottomMargin);
}

PanelFrame::PanelFrame(int index, const PanelAxes& axes)
    : m_index(index)
    , m_area(panelPlotArea(index))
    , m_axes(axes)
{
}

QPointF PanelFrame::toPixel(double x, double y) const
{
    const PanelAxes& a = m_axes;
    // On a logarithmic axis, x from 10 to 1000 puts 100 halfway across (log 10 / log 100 = 0.5),
    // which needs xMin above zero. y is flipped so that yMin lies on the bottom edge. Both ranges
    // must be non-empty.
    const double across = a.xLogarithmic ? std::log10(x / a.xMin) / std::log10(a.xMax / a.xMin) : (x - a.xMin) / (a.xMax - a.xMin);
    return {m_area.left() + across * m_area.width(),
            m_area.bottom() - (y - a.yMin) / (a.yMax - a.yMin) * m_area.height()};
}

void PanelFrame::paint(QPainter& painter, const QString& title, const QString& figures) const
{
    paintTitleRow(painter, m_index, title, figures);
    const PanelAxes& a = m_axes;
    // About ten lines across and six up, at whole multiples of a 1-2-5 step.
    const double yStep = roundStep((a.yMax - a.yMin) / 6);
    std::vector<LogTick> xTicks;
    // Logarithmic ticks each carry their own step, while linear ticks all share xStep; xLabel gets
    // the step to choose how many digits to show.
    if (a.xLogarithmic) {
        xTicks = logTicksOver(a.xMin, a.xMax);
    } else {
        const double xStep = roundStep((a.xMax - a.xMin) / 10);
        for (const double x : ticksOver(a.xMin, a.xMax, xStep))
            xTicks.push_back({x, xStep});
    }
    for (const auto [x, xStep] : xTicks) {
        const double px = toPixel(x, a.yMin).x();
        painter.setPen(kGrid);
        painter.drawLine(QPointF(px, m_area.top()), QPointF(px, m_area.bottom()));
        painter.setPen(Qt::black);
        // The last label ends inside the picture.
        QRectF label(px - 40, m_area.bottom() + 4, 80, 16);
        // Labels are centred on their line and 80 wide; one that would pass the picture's right
        // edge is pushed left to end 2 pixels inside it.
        if (label.right() > kPanelWidth - 2)
            label.moveRight(kPanelWidth - 2);
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop, a.xLabel(x, xStep));
    }
    for (const double y : ticksOver(a.yMin, a.yMax, yStep)) {
        const double py = toPixel(a.xMin, y).y();
        painter.setPen(kGrid);
        painter.drawLine(QPointF(m_area.left(), py), QPointF(m_area.right(), py));
        painter.setPen(Qt::black);
        // y labels are right-aligned in the left margin and end 6 pixels before the plot, centred
        // on their grid line.
        painter.drawText(QRectF(0, py - 8, kLeftMargin - 6, 16), Qt::AlignRight | Qt::AlignVCenter, a.yLabel(y, yStep));
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_area);
    // The axis names share one row below the tick labels: the y name at the left and the x name at
    // the right.
    const QRect names(4, m_area.bottom() + 18, m_area.right() - 4, 16);
    painter.drawText(names, Qt::AlignLeft | Qt::AlignTop, a.yName);
    painter.drawText(names, Qt::AlignRight | Qt::AlignTop, a.xName);
}

// For a panel with no axes to draw, this gives the title row and an empty frame at the same place
// a full panel would use.
void PanelFrame::paintEmpty(QPainter& painter, int index, const QString& title, const QString& figures)
{
    paintTitleRow(painter, index, title, figures);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(panelPlotArea(index));
}

void PanelFrame::drawCurve(QPainter& painter, const QPainterPath& curve) const
{
    // A one-pixel cosmetic pen takes Qt's direct line drawing, some twenty
    // times faster than stroking a wider pen over 4000 points.
    QPen pen(kCurve, 1);
    pen.setCosmetic(true);
    // Clipping keeps points outside the axes from spilling into the margins or into the next
    // panel.
    painter.setClipRect(m_area);
    painter.setPen(pen);
    painter.drawPath(curve);
}

QString panelTitle(const LoggedWaveform& w)
{
    // This gives, for example, "block 3   waveform   channel 1", then the stamp when there is one,
    // and a note of the sample count when the block is not the full kSampleCount.
    QString title = QStringLiteral("block %1   ").arg(w.number)
        + QString::fromLatin1(w.command.isEmpty() ? QByteArray("waveform") : w.command)
        + QStringLiteral("   channel %1").arg(w.channel);
    if (!w.stamp.isEmpty())
        title += QStringLiteral("   ") + QString::fromLatin1(w.stamp);
    if (w.samples.size() != std::size_t(WaveformBlock::kSampleCount))
        title += QStringLiteral("   ") + samplesArrived(w.samples.size());
    return title;
}

QString savePaintedPicture(const QString& path, PictureFormat format, QSize size,
                           const std::function<void(QPainter&)>& paint, QImage* canvas)
{
    // Drawn into memory first: QSvgGenerator reports no write error, and
    // libpng prints its own on a failed write. A page is small beside the
    // log, and its bytes then go out through a checked file.
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    const QString name = path == QLatin1String("-") ? QStringLiteral("standard output") : path;
    if (format == PictureFormat::Svg) {
        QSvgGenerator svg;
        svg.setOutputDevice(&bytes);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(QStringLiteral("Waveforms"));
        QPainter painter;
        if (!painter.begin(&svg))
            return QStringLiteral("cannot draw %1").arg(name);
        paint(painter);
        painter.end();
    } else {
        // The caller's canvas is used only at exactly this size; otherwise a new image is made for
        // this page alone.
        const bool reuse = canvas && canvas->size() == size;
        QImage own = reuse ? QImage() : QImage(size, QImage::Format_RGB32);
        QImage& image = reuse ? *canvas : own;
        // A null image means the pixels could not be allocated, so the size is named in the
        // message.
        if (image.isNull())
            return QStringLiteral("cannot draw %1: not enough memory for %2 by %3 pixels").arg(name).arg(size.width()).arg(size.height());
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            paint(painter);
        }
        if (!image.save(&bytes, "PNG"))
            return QStringLiteral("cannot draw %1: the PNG could not be made").arg(name);
    }
    OutputFile file(path);
    // A short write counts as failure, and commit() puts the file in place; message() gives
    // errno's reason.
    if (!file.open() || file.write(bytes.data()) != bytes.data().size() || !file.commit())
        return file.message();
    return {};
}
