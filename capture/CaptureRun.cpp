// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "CaptureRun.h"

#include "Progress.h"
#include "ReplyShape.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

namespace {

qint64 millisecondsOf(double seconds)
{
    return qint64(seconds * 1000.0 + 0.5);
}

// A timer takes an int of milliseconds; a longer wait is taken in steps.
constexpr qint64 kLongestStepMs = 24 * 3600 * 1000;

} // namespace

CaptureRun::CaptureRun(CaptureOptions options, const volatile std::sig_atomic_t* stop, std::FILE* progress)
    : m_options(std::move(options))
    , m_stop(stop)
    , m_rounds(m_options.commands, m_options.repeat, millisecondsOf(m_options.everySeconds),
               [this] { return m_sinceStart.elapsed(); })
    , m_progress(progress, m_options.quiet)
    , m_out(stop)
    , m_log([this](QByteArrayView bytes) { return m_out.write(bytes); })
{
    m_session = std::make_unique<PollSession>(
        m_driver, Clock(),
        // The run takes no part in the set action: it never probes other
        // ports, and never writes the settings.
        PollViews{m_log, m_statusTexts, m_indicator, m_errors});
    m_session->setOnReplyEnd([this](const ReplyEnd& reply) { replyEnded(reply); });
    m_session->setOnQuietBeforeSend([this](std::int64_t) { quietBeforeSend(); });
    // Read as bytes arrive, and ticked only while a reply comes in: between
    // rounds nothing wakes the run but the timer of the next round.
    m_engine = std::make_unique<PollEngine>(m_driver, m_tick, *m_session, PollEngine::Pace::OnDemand);
    m_driver.setComPortSpeed(m_options.speed);
    m_sinceStart.start();
    m_wait.setSingleShot(true);
    m_wait.setTimerType(Qt::PreciseTimer);
    connect(&m_wait, &QTimer::timeout, this, &CaptureRun::onWaitOver);
    connect(m_engine.get(), &PollEngine::received, this, &CaptureRun::onChunk);
    connect(m_engine.get(), &PollEngine::ticked, this, &CaptureRun::onTick);
    connect(m_engine.get(), &PollEngine::lineLost, this, [this] { m_lineLost = true; });
}

CaptureRun::~CaptureRun() = default;

bool CaptureRun::start()
{
    m_port = choosePort(m_options.port, [](const QString& message) { sayOnStandardError(message); });
    if (!m_port.error.isEmpty()) {
        fail(kUsage, m_port.error);
        return false;
    }

    m_driver.setPortResolver(m_port.resolver);
    if (!m_session->connectPort(m_port.number)) {
        fail(kPortFailed, openFailureText(m_port, m_driver.lastOpenFailure()));
        return false;
    }
    // What an earlier run left on the line (the tail of a reply it did not
    // wait for) would become the first reply: it is read and dropped until
    // the session finds the line quiet for the quiet period.
    m_session->dropUntilSend();

    openOutput();
    return !m_finished;
}

void CaptureRun::openOutput()
{
    // Only now: a run that cannot start leaves an earlier log as it was.
    switch (m_out.open(m_options.output)) {
    case LogOutput::Opening::WaitingForReader:
        waitFor(Waiting::Reader, PollEngine::kTickMs);
        return;
    case LogOutput::Opening::Failed:
        fail(kOutputFailed, QStringLiteral("cannot write %1: %2").arg(m_out.name(), m_out.error()));
        return;
    case LogOutput::Opening::Done:
        break;
    }
    if (!writeOut())
        return;
    // Quiet already while the reader was awaited.
    if (m_quietBeforeSend) {
        startRounds();
        return;
    }
    waitFor(Waiting::Drain, millisecondsOf(m_options.timeoutSeconds) + ReplyCapture::kQuietTicks * PollEngine::kTickMs);
}

void CaptureRun::quietBeforeSend()
{
    m_quietBeforeSend = true;
    if (m_waiting == Waiting::Drain)
        startRounds();
}

void CaptureRun::startRounds()
{
    const std::int64_t drained = m_session->droppedBeforeSend();
    if (drained > 0)
        sayOnStandardError(QStringLiteral("%1: dropped %2 bytes that were waiting on the line before the first command")
                               .arg(m_port.name)
                               .arg(drained));
    m_rounds.startRound();
    sendNext();
}

void CaptureRun::waitFor(Waiting state, qint64 ms)
{
    m_waiting = state;
    m_deadline.setRemainingTime(ms);
    m_wait.start(int(std::min(ms, kLongestStepMs)));
}

void CaptureRun::sendNext()
{
    const std::optional<QByteArray> command = m_rounds.next();
    if (!command) {
        if (m_rounds.allDone()) {
            finish(m_queryUnanswered ? kNoReply : kSuccess);
        } else if (const qint64 ms = m_rounds.msUntilNextRound(); ms > 0) {
            waitFor(Waiting::NextRound, ms);
        } else {
            // Due already: every round has a command, so this recurses once.
            m_rounds.startRound();
            sendNext();
        }
        return;
    }
    m_current = *command;
    m_ended.reset();
    m_firstChunkMs = -1;
    const SentLine sent = m_session->send(m_current);
    if (!sent.whole()) {
        // The instrument did not take it (no handshake, a full buffer): what
        // follows would not be its reply, nor would later commands arrive.
        if (sent.lineLost)
            fail(kPortFailed, QStringLiteral("%1: the device went away").arg(m_port.name));
        else
            fail(kSendFailed, QStringLiteral("\"%1\" did not go out whole: %2 of its %3 bytes were sent")
                                  .arg(QString::fromLatin1(shownCommand()))
                                  .arg(sent.sent)
                                  .arg(sent.size));
        return;
    }
    waitFor(Waiting::FirstByte, millisecondsOf(m_options.timeoutSeconds));
}

void CaptureRun::onChunk()
{
    if (m_waiting == Waiting::None || m_waiting == Waiting::Reader || m_waiting == Waiting::Drain) {
        // Dropped by the session; the line is not quiet yet.
        m_quietBeforeSend = false;
        return;
    }
    const ReplySoFar reply = m_session->replySoFar();
    if (m_firstChunkMs < 0 && reply.received > 0) {
        m_firstChunkMs = m_sinceStart.elapsed();
        m_firstChunkCount = reply.received;
    }
    // The quiet period starts over: an end seen before this chunk is past.
    m_ended.reset();
    if (m_waiting == Waiting::FirstByte || m_waiting == Waiting::MoreBytes) {
        // Until the quiet period ends it, which the session's tick counts.
        m_waiting = Waiting::Completion;
        m_wait.stop();
    }
    showProgress();
}

void CaptureRun::onTick()
{
    // Nothing can be written out before the output is open.
    if (m_finished || m_waiting == Waiting::Reader)
        return;
    // A completion: its progress line is done before the log goes out, in
    // case both go to the same terminal.
    if (m_log.hasPending())
        m_progress.end();
    if (!writeOut())
        return;
    if (m_lineLost) {
        // The part of a reply that came before is logged once its quiet
        // ticks have passed, as the window logs it: its completion is still
        // to come while a chunk came after the last one.
        if (m_waiting == Waiting::Completion && !m_ended)
            return;
        fail(kPortFailed, QStringLiteral("%1: the device went away").arg(m_port.name));
        return;
    }
    if (m_waiting == Waiting::Completion && m_ended)
        actOnEnd(*std::exchange(m_ended, std::nullopt));
}

void CaptureRun::actOnEnd(const ReplyEnd& ended)
{
    // Nothing more of it can be kept: no use waiting for the rest.
    if (ended.droppedBytes > 0) {
        queryUnanswered(QStringLiteral("got a reply past the %1-byte limit: its first %2 bytes are logged, the %3 "
                                       "that followed were dropped")
                            .arg(PollSession::kCaptureLimit)
                            .arg(ended.received)
                            .arg(ended.droppedBytes));
        sendNext();
        return;
    }
    // The instrument may have stalled in the middle of its reply: the rest
    // is awaited, as the window would have logged it too, before the next
    // command goes out.
    if (ended.ending == ReplyEnd::Ending::StoppedShort) {
        waitFor(Waiting::MoreBytes, millisecondsOf(m_options.timeoutSeconds));
        return;
    }
    m_progress.end();
    sendNext();
}

void CaptureRun::onWaitOver()
{
    if (m_finished)
        return;
    if (!m_deadline.hasExpired()) {
        m_wait.start(int(std::min(m_deadline.remainingTime(), kLongestStepMs)));
        return;
    }
    switch (m_waiting) {
    case Waiting::None:
    case Waiting::Completion:
        break;
    case Waiting::Reader:
        openOutput();
        break;
    case Waiting::Drain:
        // With nothing dropped the line is quiet within the quiet period.
        if (m_session->droppedBeforeSend() > 0)
            fail(kPortFailed, QStringLiteral("%1: the line did not fall quiet within %2 s before the first command "
                                             "(%3 bytes dropped)")
                                  .arg(m_port.name)
                                  .arg(m_options.timeoutSeconds)
                                  .arg(m_session->droppedBeforeSend()));
        break;
    case Waiting::FirstByte:
        if (isQuery(m_current))
            queryUnanswered(QStringLiteral("got no reply within %1 s").arg(m_options.timeoutSeconds));
        sendNext();
        break;
    case Waiting::MoreBytes:
        // What came is logged; the reply stays short of its end.
        if (isQuery(m_current)) {
            const ReplySoFar reply = m_session->replySoFar();
            queryUnanswered(reply.expected > 0
                ? QStringLiteral("got %1 of its %2 bytes; the rest did not come within %3 s")
                      .arg(reply.received).arg(reply.expected).arg(m_options.timeoutSeconds)
                : QStringLiteral("got a reply without its closing line feed; the rest did not come within %1 s")
                      .arg(m_options.timeoutSeconds));
        }
        sendNext();
        break;
    case Waiting::NextRound:
        m_rounds.startRound();
        sendNext();
        break;
    }
}

void CaptureRun::queryUnanswered(const QString& what)
{
    m_queryUnanswered = true;
    m_progress.end();
    sayOnStandardError('"' + shownCommand() + "\" " + what.toLocal8Bit());
}

QByteArray CaptureRun::shownCommand() const
{
    constexpr qsizetype kShownLength = 40;
    return m_current.size() <= kShownLength ? m_current : m_current.left(kShownLength) + "...";
}

void CaptureRun::replyEnded(const ReplyEnd& reply)
{
    // The run hears of a lost line from the engine, for every state; the
    // part that came is still logged by the completion that follows.
    if (reply.ending == ReplyEnd::Ending::LineLost)
        return;
    // The first reply is in: an earlier log gives way to this run's.
    m_out.replaceEarlier();
    // Acted on at the end of the tick, once the log is written out.
    m_ended = reply;
}

void CaptureRun::showProgress()
{
    if (!m_progress.shown())
        return;
    const ReplySoFar reply = m_session->replySoFar();
    const std::uint32_t bitsPerSecond = comPortBitsPerSecond(m_options.speed);
    const double rate = m_firstChunkMs < 0
        ? estimatedRate(0, 0, bitsPerSecond)
        : estimatedRate(reply.received - m_firstChunkCount, m_sinceStart.elapsed() - m_firstChunkMs, bitsPerSecond);
    m_progress.show(progressText(m_current, reply.received, reply.expected, rate));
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
    m_progress.end();
    sayOnStandardError(message);
    finish(status);
}

void CaptureRun::finish(int status)
{
    if (m_finished)
        return;
    m_finished = true;
    m_progress.end();
    m_tick.stop();
    m_wait.stop();
    m_driver.ClosePort();
    // A run that did all it was asked leaves its log, replies or none.
    if (status == kSuccess)
        m_out.replaceEarlier();
    // Some file systems report a failed write only at the close.
    if (!m_out.close() && status == kSuccess) {
        sayOnStandardError(QStringLiteral("cannot write %1: %2").arg(m_out.name(), m_out.error()));
        status = kOutputFailed;
    }
    m_status = status;
    m_waiting = Waiting::None;
    QCoreApplication::exit(status);
}
