#include "CaptureRun.h"

#include "Progress.h"

#include <QCoreApplication>

#include <unistd.h>

namespace {

constexpr int kTickMs = 100;
constexpr std::uint16_t kPollMs = 10;
// A waveform block: "#", a digit d, d digits of the count that follows,
// that many bytes, and the closing line feed.
constexpr int kBlockCountAt = 2;

qint64 millisecondsOf(double seconds)
{
    return qint64(seconds * 1000.0 + 0.5);
}

} // namespace

CaptureRun::CaptureRun(CaptureOptions options, const volatile std::sig_atomic_t* stop, std::FILE* progress)
    : m_options(std::move(options))
    , m_stop(stop)
    , m_progress(progress)
    , m_out(stop)
    , m_log([this](QByteArrayView bytes) { return m_out.write(bytes); })
{
    m_showProgress = !m_options.quiet && m_progress && ::isatty(::fileno(m_progress));
    m_driver.setComPortSpeed(m_options.speed);
    m_driver.setComPortPollingDelay(kPollMs);
    m_driver.setOnReceiveData(
        [this](TCommPortDriver*, const char* data, std::int32_t size) { onChunk(data, size); });
    m_session = std::make_unique<PollSession>(
        m_driver, Clock(),
        PollViews{m_log, m_statusTexts, m_indicator, m_command, m_portField, m_errors,
                  // The run takes no part in the set action: it never probes
                  // other ports, and never writes the settings.
                  {}, {}});
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &CaptureRun::onTick);
}

CaptureRun::~CaptureRun() = default;

bool CaptureRun::start()
{
    const auto warn = [](const QString& message) {
        std::fprintf(stderr, "velmorit-capture: %s\n", qPrintable(message));
    };
    m_port = choosePort(m_options.port, warn);
    if (!m_port.error.isEmpty()) {
        fail(kUsage, m_port.error);
        return false;
    }

    m_driver.setPortResolver(m_port.resolver);
    m_portField.setPortText(QString::number(m_port.number));
    if (!m_session->connectPort(m_port.number)) {
        fail(kPortFailed, openFailureText(m_port, m_driver.lastOpenFailure()));
        return false;
    }

    m_tick.start();
    openOutput();
    return !m_finished;
}

void CaptureRun::openOutput()
{
    // Only now: a run that cannot start leaves an earlier log as it was.
    switch (m_out.open(m_options.output)) {
    case LogOutput::Opening::WaitingForReader:
        m_waiting = Waiting::Reader;
        return;
    case LogOutput::Opening::Failed:
        fail(kOutputFailed, QStringLiteral("cannot write %1: %2").arg(m_out.name(), m_out.error()));
        return;
    case LogOutput::Opening::Done:
        break;
    }
    if (!writeOut())
        return;
    // What an earlier run left on the line (the tail of a reply it did not
    // wait for) would become the first reply: it is read and dropped until
    // the line has been quiet for the quiet period.
    m_waiting = Waiting::Drain;
    m_drainQuietTicks = ReplyCapture::kQuietTicks;
    m_deadline.setRemainingTime(millisecondsOf(m_options.timeoutSeconds) + ReplyCapture::kQuietTicks * kTickMs);
}

void CaptureRun::drainTick()
{
    if (--m_drainQuietTicks > 0)
        return;
    if (m_drained > 0) {
        std::fprintf(stderr, "velmorit-capture: %s: dropped %lld bytes that were waiting on the line before the first "
                             "command\n",
                     qPrintable(m_port.name), static_cast<long long>(m_drained));
    }
    m_sinceStart.start();
    startRound();
}

void CaptureRun::startRound()
{
    m_roundStartMs = m_sinceStart.elapsed();
    m_next = 0;
    sendNext();
}

void CaptureRun::sendNext()
{
    if (m_next == m_options.commands.size()) {
        ++m_round;
        if (m_options.repeat != 0 && m_round >= m_options.repeat) {
            finish(m_queryUnanswered ? kNoReply : kSuccess);
            return;
        }
        m_waiting = Waiting::NextRound;
        return;
    }
    m_current = m_options.commands.at(m_next++);
    m_command.setFieldText(m_current);
    m_lastByte = 0;
    m_droppedPastLimit = 0;
    m_firstChunkMs = -1;
    const SentLine sent = m_session->SendCurrentCommand();
    if (!sent.whole()) {
        // The instrument did not take it (no handshake, a full buffer): what
        // follows would not be its reply, nor would later commands arrive.
        if (m_driver.lineLost())
            fail(kPortFailed, QStringLiteral("%1: the device went away").arg(m_port.name));
        else
            fail(kSendFailed, QStringLiteral("\"%1\" did not go out whole: %2 of its %3 bytes were sent")
                                  .arg(QString::fromLatin1(shownCommand()))
                                  .arg(sent.sent)
                                  .arg(sent.size));
        return;
    }
    m_waiting = Waiting::FirstByte;
    m_deadline.setRemainingTime(millisecondsOf(m_options.timeoutSeconds));
}

void CaptureRun::onChunk(const char* data, std::int32_t size)
{
    if (m_waiting == Waiting::None || m_waiting == Waiting::Reader || m_waiting == Waiting::Drain) {
        m_drained += size;
        m_drainQuietTicks = ReplyCapture::kQuietTicks;
        return;
    }
    const std::int32_t before = m_session->capture().rxCount;
    m_session->CaptureResponse(data, size);
    if (m_session->capture().rxCount != before && m_firstChunkMs < 0) {
        m_firstChunkMs = m_sinceStart.elapsed();
        m_firstChunkCount = m_session->capture().rxCount;
    }
    if (m_session->capture().rxCount != before)
        m_lastByte = data[size - 1];
    else
        m_droppedPastLimit += size;
    if (m_waiting == Waiting::FirstByte || m_waiting == Waiting::MoreBytes)
        m_waiting = Waiting::Completion;
    showProgress();
}

void CaptureRun::onTick()
{
    if (m_waiting == Waiting::Reader) {
        openOutput();
        return;
    }
    m_session->TickQuietTimer();
    // A completion: its progress line is done before the log goes out, in
    // case both go to the same terminal.
    if (m_log.hasPending())
        endProgressLine();
    if (!writeOut())
        return;
    if (m_driver.lineLost()) {
        // The part of a reply that came before is logged once its quiet
        // ticks have passed, as the window logs it.
        if (m_session->capture().quietTicks > 0)
            return;
        fail(kPortFailed, QStringLiteral("%1: the device went away").arg(m_port.name));
        return;
    }
    switch (m_waiting) {
    case Waiting::None:
        break;
    case Waiting::Reader:
        break;
    case Waiting::Drain:
        if (m_drained > 0 && m_deadline.hasExpired()) {
            fail(kPortFailed, QStringLiteral("%1: the line did not fall quiet within %2 s before the first command "
                                             "(%3 bytes dropped)")
                                  .arg(m_port.name)
                                  .arg(m_options.timeoutSeconds)
                                  .arg(m_drained));
            return;
        }
        drainTick();
        break;
    case Waiting::FirstByte:
        if (m_deadline.hasExpired()) {
            if (isQuery(m_current))
                queryUnanswered(QStringLiteral("got no reply within %1 s").arg(m_options.timeoutSeconds));
            sendNext();
        }
        break;
    case Waiting::Completion:
        if (m_session->capture().quietTicks == 0)
            replyDone();
        break;
    case Waiting::MoreBytes:
        if (m_deadline.hasExpired()) {
            // What came is logged; the reply stays short of its end.
            if (isQuery(m_current)) {
                const qint64 expected = expectedSize();
                queryUnanswered(expected > 0
                    ? QStringLiteral("got %1 of its %2 bytes; the rest did not come within %3 s")
                          .arg(m_session->capture().rxCount).arg(expected).arg(m_options.timeoutSeconds)
                    : QStringLiteral("got a reply without its closing line feed; the rest did not come within %1 s")
                          .arg(m_options.timeoutSeconds));
            }
            sendNext();
        }
        break;
    case Waiting::NextRound:
        if (m_sinceStart.elapsed() >= m_roundStartMs + millisecondsOf(m_options.everySeconds))
            startRound();
        break;
    }
}

void CaptureRun::queryUnanswered(const QString& what)
{
    m_queryUnanswered = true;
    endProgressLine();
    std::fprintf(stderr, "velmorit-capture: \"%s\" %s\n", shownCommand().constData(), qPrintable(what));
}

QByteArray CaptureRun::shownCommand() const
{
    constexpr qsizetype kShownLength = 40;
    return m_current.size() <= kShownLength ? m_current : m_current.left(kShownLength) + "...";
}

void CaptureRun::replyDone()
{
    // Nothing more of it can be kept: no use waiting for the rest.
    if (m_droppedPastLimit > 0) {
        queryUnanswered(QStringLiteral("got a reply past the %1-byte limit: its first %2 bytes are logged, the %3 "
                                       "that followed were dropped")
                            .arg(CaptureState::kCaptureLimit)
                            .arg(m_session->capture().rxCount)
                            .arg(m_droppedPastLimit));
        sendNext();
        return;
    }
    // The instrument may have stalled in the middle of its reply: the rest
    // is awaited, as the window would have logged it too, before the next
    // command goes out.
    if (!replyLooksWhole()) {
        m_waiting = Waiting::MoreBytes;
        m_deadline.setRemainingTime(millisecondsOf(m_options.timeoutSeconds));
        return;
    }
    endProgressLine();
    sendNext();
}

qint64 CaptureRun::expectedSize() const
{
    if (!isWaveformCommand(m_current))
        return 0;
    const CaptureState& capture = m_session->capture();
    if (capture.rxCount < kBlockCountAt || capture.rxBuffer[0] != '#')
        return 0;
    const int digits = capture.rxBuffer[1] - '0';
    if (digits < 1 || digits > 9 || capture.rxCount < kBlockCountAt + digits)
        return 0;
    qint64 count = 0;
    for (int i = 0; i < digits; ++i) {
        const int digit = capture.rxBuffer[kBlockCountAt + i] - '0';
        if (digit < 0 || digit > 9)
            return 0;
        count = count * 10 + digit;
    }
    return kBlockCountAt + digits + count + 1;
}

bool CaptureRun::replyLooksWhole() const
{
    const qint64 expected = expectedSize();
    if (expected > 0)
        return m_session->capture().rxCount >= expected;
    return m_lastByte == '\n';
}

void CaptureRun::showProgress()
{
    if (!m_showProgress)
        return;
    const std::int32_t received = m_session->capture().rxCount;
    const double rate = m_firstChunkMs < 0 ? estimatedRate(0, 0, kComPortSpeedTable[m_options.speed])
                                           : estimatedRate(received - m_firstChunkCount,
                                                           m_sinceStart.elapsed() - m_firstChunkMs,
                                                           kComPortSpeedTable[m_options.speed]);
    const QString text = progressText(m_current, received, expectedSize(), rate);
    // Back to the start of the line, and the rest of it cleared.
    std::fprintf(m_progress, "\r\033[K%s", qPrintable(text));
    std::fflush(m_progress);
    m_progressOpen = true;
}

void CaptureRun::endProgressLine()
{
    if (!m_progressOpen)
        return;
    std::fputc('\n', m_progress);
    std::fflush(m_progress);
    m_progressOpen = false;
}

bool CaptureRun::writeOut()
{
    if (m_log.writeOut())
        return true;
    if (m_out.stopped())
        stopBySignal(int(*m_stop));
    else
        fail(kOutputFailed, QStringLiteral("cannot write %1: %2%3")
                                .arg(m_out.name(), m_out.error(),
                                     m_out.cutBack() ? QStringLiteral("; it ends with the last whole reply")
                                                     : QString()));
    return false;
}

void CaptureRun::stopBySignal(int signalNumber)
{
    finish(128 + signalNumber);
}

void CaptureRun::fail(int status, const QString& message)
{
    endProgressLine();
    std::fprintf(stderr, "velmorit-capture: %s\n", qPrintable(message));
    finish(status);
}

void CaptureRun::finish(int status)
{
    if (m_finished)
        return;
    m_finished = true;
    endProgressLine();
    m_tick.stop();
    m_driver.ClosePort();
    // Some file systems report a failed write only at the close.
    if (!m_out.close() && status == kSuccess) {
        std::fprintf(stderr, "velmorit-capture: cannot write %s: %s\n", qPrintable(m_out.name()),
                     qPrintable(m_out.error()));
        status = kOutputFailed;
    }
    m_status = status;
    m_waiting = Waiting::None;
    QCoreApplication::exit(status);
}
