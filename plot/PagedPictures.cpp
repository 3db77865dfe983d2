// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "PagedPictures.h"

#include "OutputFormats.h"
#include "SpectrumPlot.h"
#include "WaveformPlot.h"

#include <QFileInfo>

#include <algorithm>

// For "out.png" and page 2 this gives "out-2.png". completeBaseName keeps inner dots ("a.b.png"
// gives "a.b-2.png"), and a name without a suffix just gains "-2". A bare name stays bare, while
// "./out.png" keeps its "./".
QString pagePath(const QString& path, int page)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString name = info.completeBaseName() + QStringLiteral("-%1").arg(page) + suffix;
    return info.path() == QLatin1String(".") && !path.startsWith(QLatin1String("./")) ? name : info.path() + QLatin1Char('/') + name;
}

PagedPictures::PagedPictures(const QString& path, PictureFormat format, int perPage, const PanelContent& content)
    : m_path(path)
    , m_format(format)
    , m_content(content)
    , m_perPage(std::size_t(std::clamp(perPage, 1, kMaxPanelsPerPage)))
{
    m_page.reserve(m_perPage);
}

bool PagedPictures::add(LoggedWaveform&& waveform)
{
    if (!m_saved.error.isEmpty())
        return false;
    // A full page goes out once another waveform shows it is not the only one.
    if (m_page.size() == m_perPage) {
        // Standard output can hold only one picture, so the block that would start a second page
        // ends the run. The page is cleared so finish() writes nothing.
        if (m_path == QLatin1String("-")) {
            m_saved.error = QStringLiteral("standard output takes one picture, and more than %1 blocks need pages; "
                                           "choose --blocks, --per-page or a file")
                                .arg(m_perPage);
            m_page.clear();
            return false;
        }
        // Pages are numbered from 1 by how many have been written; the first full page becomes
        // "-1" once a later block proves there will be more.
        if (!writePage(pagePath(m_path, int(m_saved.paths.size()) + 1)))
            return false;
    }
    m_page.push_back(std::move(waveform));
    ++m_count;
    return true;
}

SavedPictures PagedPictures::finish()
{
    if (m_saved.error.isEmpty() && !m_page.empty())
        writePage(m_saved.paths.isEmpty() ? m_path : pagePath(m_path, int(m_saved.paths.size()) + 1));
    return m_saved;
}

bool PagedPictures::writePage(const QString& file)
{
    const QSize size(kPanelWidth, kPanelHeight * int(m_page.size()));
    // The canvas is made once, for a full PNG page, and reused by every later page of that size. A
    // shorter last page gets its own image in savePaintedPicture.
    if (m_format == PictureFormat::Png && m_page.size() == m_perPage && m_canvas.isNull())
        m_canvas = QImage(size, QImage::Format_RGB32);
    if (m_content.spectrum)
        m_saved.error = SpectrumPlot(m_page, m_content.window, m_content.unit, m_content.frequencyAxis).save(file, m_format, &m_canvas);
    else
        m_saved.error = WaveformPlot(m_page, m_content.unit).save(file, m_format, &m_canvas);
    // The page is dropped even when the save failed, so memory stays bounded.
    m_page.clear();
    if (!m_saved.error.isEmpty())
        return false;
    m_saved.paths << file;
    return true;
}

SavedPictures savePictures(std::span<const LoggedWaveform> waveforms, const QString& path, int perPage)
{
    // exportFormat with the Picture kind and the waveforms always picks svg or png, so picture is
    // set here.
    PagedPictures pictures(path, *exportFormat(path, OutputFormat::Kind::Picture, Product::Waveforms).picture, perPage);
    for (const LoggedWaveform& waveform : waveforms) {
        if (!pictures.add(LoggedWaveform(waveform)))
            break;
    }
    return pictures.finish();
}
