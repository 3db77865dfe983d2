// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "CaptureRun.h"

#include "poll/session/ReplyShape.h"

#include <QCoreApplication>

#include <utility>

namespace {

namespace say = capturemessages;

qint64 millisecondsOf(double seconds)
{
    return qint64(seconds * 1000.0 + 0.5);
}

// How often the open of a FIFO is tried again while it has no reader.
constexpr qint64 kReaderRetryMs = 100;

} // namespace

CaptureRun::CaptureRun(CaptureOptions options, const volatile std::sig_atomic_t* stop, std::FILE* progress)
    : m_options(std::move(options))
    , m_stop(stop)
    , m_rounds(m_options.commands, m_options.repeat, millisecondsOf(m_options.everySeconds),
               [this] { return m_sinceStart.elapsed(); })
    , m_wait([this](For what) { onTimeUp(what); })
    , m_output(stop)
    , m_report(progress, m_options.quiet, comPortBitsPerSecond(m_options.speed))
{
    m_sinceStart.start();
    m_session = std::make_unique<PollSession>(
        m_driver, Clock(),
        // The run takes no part in the set action: it never probes other
        // ports, and never writes the settings.
        PollViews{m_output.log(), m_statusTexts, m_indicator, m_errors});
    m_session->setOnReplyEnd([this](const ReplyEnd& reply) { onReplyEnd(reply); });
    m_session->setOnQuietBeforeSend([this](std::int64_t) { onQuietBeforeSend(); });
    // Read as bytes arrive, and ticked only while a reply comes in: between
    // rounds nothing wakes the run but the timer of the next round.
    m_engine = std::make_unique<PollEngine>(m_driver, m_tick, *m_session, PollEngine::Pace::OnDemand);
    m_driver.setComPortSpeed(m_options.speed);
    connect(m_engine.get(), &PollEngine::received, this, &CaptureRun::onChunk);
    connect(m_engine.get(), &PollEngine::lineLost, this, &CaptureRun::onLineLost);
    if (m_options.limits) {
        m_judge = std::make_unique<RunJudge>(*m_options.limits, [this](const BlockVerdict& verdict) {
            m_report.say(verdict.line());
            if (m_options.stopOnFail && verdict.judged() && !verdict.passed())
                m_failedToStop = true;
        });
        m_output.setOnWritten([this](QByteArrayView bytes) { m_judge->logWritten(bytes); });
    }
}

CaptureRun::~CaptureRun() = default;

bool CaptureRun::start()
{
    m_port = choosePort(m_options.port, [](const QString& message) { sayOnStandardError(message); });
    if (!m_port.error.isEmpty()) {
        fail(RunReport::kUsage, m_port.error);
        return false;
    }

    m_driver.setPortResolver(m_port.resolver);
    if (!m_session->connectPort(m_port.number)) {
        fail(RunReport::kPortFailed, openFailureText(m_port, m_driver.lastOpenFailure()));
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
    switch (m_output.open(m_options.output)) {
    case LogOutput::Opening::WaitingForReader:
        m_wait.start(For::Reader, kReaderRetryMs);
        return;
    case LogOutput::Opening::Failed:
        fail(RunReport::kOutputFailed, m_output.failure());
        return;
    case LogOutput::Opening::Done:
        break;
    }
    // Quiet already while the reader was awaited.
    if (m_quietBeforeSend) {
        startRounds();
        return;
    }
    m_wait.start(For::QuietLine, millisecondsOf(m_options.timeoutSeconds));
}

void CaptureRun::onQuietBeforeSend()
{
    m_quietBeforeSend = true;
    if (m_wait.is(For::QuietLine) || m_wait.is(For::QuietLineOverdue))
        startRounds();
}

void CaptureRun::startRounds()
{
    if (const std::int64_t drained = m_session->droppedBeforeSend(); drained > 0)
        m_report.say(say::droppedBeforeFirstCommand(m_port.name, drained));
    m_rounds.startRound();
    sendNext();
}

void CaptureRun::sendNext()
{
    const std::optional<QByteArray> command = m_rounds.next();
    if (!command) {
        if (m_rounds.allDone())
            finish(m_report.doneStatus());
        else
            awaitNextRound();
        return;
    }
    m_current = *command;
    m_limitSaid = false;
    m_report.replyAwaited(m_current);
    const SentLine sent = m_session->send(m_current);
    // A send that waits for a line nobody reads ends early for a signal:
    // the signal's status, not a failed send.
    if (*m_stop) {
        stopBySignal(int(*m_stop));
        return;
    }
    if (!sent.whole()) {
        // The instrument did not take it (no handshake, a full buffer): what
        // follows would not be its reply, nor would later commands arrive.
        if (sent.lineLost)
            fail(RunReport::kPortFailed, say::deviceWentAway(m_port.name));
        else
            fail(RunReport::kSendFailed,
                 say::notSentWhole(m_port.name, say::shownCommand(m_current), sent.sent, sent.size));
        return;
    }
    m_wait.start(For::FirstByte, millisecondsOf(m_options.timeoutSeconds));
}

void CaptureRun::awaitNextRound()
{
    if (const qint64 ms = m_rounds.msUntilNextRound(); ms > 0) {
        m_wait.start(For::NextRound, ms);
        return;
    }
    // Due already: every round has a command, so this recurses once.
    m_rounds.startRound();
    sendNext();
}

void CaptureRun::onChunk()
{
    if (m_finished)
        return;
    switch (m_wait.what()) {
    case For::Nothing:
    case For::Reader:
    case For::QuietLine:
        // Dropped by the session; the line is not quiet yet.
        m_quietBeforeSend = false;
        return;
    case For::QuietLineOverdue:
        fail(RunReport::kPortFailed,
             say::neverFellQuiet(m_port.name, m_options.timeoutSeconds, m_session->droppedBeforeSend()));
        return;
    case For::FirstByte:
    case For::MoreBytes:
        // Until the session finds the reply complete.
        m_wait.until(For::Completion);
        break;
    case For::NextRound:
        // Nothing is sent while the session counts their quiet period.
        m_wait.start(For::UnaskedReply, m_rounds.msUntilNextRound() + millisecondsOf(m_options.timeoutSeconds));
        return;
    case For::UnaskedReply:
        return;
    case For::Completion:
    case For::PastTheLimit:
        break;
    }
    const ReplySoFar reply = m_session->replySoFar();
    // Nothing more of the reply can be kept whole: said at once, while the
    // reply may go on for long; it is logged as far as the session kept it.
    if (reply.dropped && !m_limitSaid) {
        m_limitSaid = true;
        m_report.queryUnanswered(say::pastTheLimit(m_port.name, say::shownCommand(m_current),
                                                   PollSession::kCaptureLimit, reply.received, reply.droppedBytes));
        // A line that keeps talking would otherwise hold the run for good.
        m_wait.start(For::PastTheLimit, millisecondsOf(m_options.timeoutSeconds));
    }
    m_report.replyComing(reply);
}

void CaptureRun::onReplyEnd(const ReplyEnd& reply)
{
    // The lost line is told by the engine, for every wait; the part of the
    // reply that came is logged by the completion that follows.
    if (m_finished || reply.ending == ReplyEnd::Ending::LineLost)
        return;
    // Its progress line is done before the log goes out, in case both go
    // to the same terminal.
    m_report.endProgress();
    if (!writeOutReply())
        return;
    // Judged as it was written out, within that call: the run ends here,
    // not inside the writing.
    if (m_failedToStop) {
        finish(RunReport::kLimitsFailed);
        return;
    }
    if (m_lostInReply) {
        fail(RunReport::kPortFailed, say::deviceWentAway(m_port.name));
        return;
    }
    if (m_wait.is(For::Completion) || m_wait.is(For::PastTheLimit))
        actOnEnd(reply);
    // Bytes that came unasked, between rounds, are logged as the window
    // logs them, and the round waited for is then due or awaited again.
    else if (m_wait.is(For::UnaskedReply))
        awaitNextRound();
}

void CaptureRun::actOnEnd(const ReplyEnd& reply)
{
    // Nothing more of it can be kept, as was said: no use waiting for the
    // rest.
    if (reply.dropped) {
        sendNext();
        return;
    }
    // The instrument may have stalled in the middle of its reply: the rest
    // is awaited, as the window would have logged it too, before the next
    // command goes out.
    if (reply.ending == ReplyEnd::Ending::StoppedShort) {
        m_wait.start(For::MoreBytes, millisecondsOf(m_options.timeoutSeconds));
        return;
    }
    sendNext();
}

void CaptureRun::onLineLost()
{
    if (m_finished)
        return;
    // The part of a reply that came before is logged once its quiet period
    // has passed, as the window logs it.
    if (m_wait.is(For::Completion) || m_wait.is(For::PastTheLimit) || m_wait.is(For::UnaskedReply)) {
        m_lostInReply = true;
        return;
    }
    fail(RunReport::kPortFailed, say::deviceWentAway(m_port.name));
}

void CaptureRun::onTimeUp(For what)
{
    if (m_finished)
        return;
    switch (what) {
    case For::Nothing:
    case For::Completion:
    case For::QuietLineOverdue:
        break;
    case For::PastTheLimit:
        // What was kept of it is not logged: a reply is logged whole or not
        // at all.
        fail(RunReport::kPortFailed, say::neverFellQuietPastTheLimit(m_port.name, say::shownCommand(m_current),
                                                                      m_options.timeoutSeconds));
        break;
    case For::UnaskedReply:
        fail(RunReport::kPortFailed,
             say::neverFellQuietForRound(m_port.name, m_options.timeoutSeconds, m_rounds.nextRound()));
        break;
    case For::Reader:
        openOutput();
        break;
    case For::QuietLine:
        // Bytes still coming from now on mean that it did not fall quiet
        // within the time; the session says when it has.
        m_wait.until(For::QuietLineOverdue);
        break;
    case For::FirstByte:
        if (isQuery(m_current))
            m_report.queryUnanswered(
                say::noReply(m_port.name, say::shownCommand(m_current), m_options.timeoutSeconds));
        sendNext();
        break;
    case For::MoreBytes:
        // What came is logged; the reply stays short of its end.
        if (isQuery(m_current)) {
            const ReplySoFar reply = m_session->replySoFar();
            const QByteArray shown = say::shownCommand(m_current);
            m_report.queryUnanswered(
                reply.expected > 0
                    ? say::partOfABlock(m_port.name, shown, reply.received, reply.expected, m_options.timeoutSeconds)
                    : say::noClosingLineFeed(m_port.name, shown, m_options.timeoutSeconds));
        }
        sendNext();
        break;
    case For::NextRound:
        m_rounds.startRound();
        sendNext();
        break;
    }
}

bool CaptureRun::writeOutReply()
{
    if (m_output.replyEnded())
        return true;
    if (m_output.stopped())
        stopBySignal(int(*m_stop));
    else
        fail(RunReport::kOutputFailed, m_output.failure());
    return false;
}

void CaptureRun::stopBySignal(int signalNumber)
{
    finish(128 + signalNumber);
}

void CaptureRun::fail(int status, const QString& message)
{
    m_report.say(message);
    finish(status);
}

void CaptureRun::fail(int status, const QByteArray& message)
{
    m_report.endProgress();
    sayOnStandardError(message);
    finish(status);
}

void CaptureRun::finish(int status)
{
    if (m_finished)
        return;
    m_finished = true;
    m_report.endProgress();
    m_tick.stop();
    m_wait.until(For::Nothing);
    m_driver.ClosePort();
    // A run that did all it was asked leaves its log, replies or none; so
    // does one that --stop-on-fail ended.
    const bool done = status == RunReport::kSuccess || status == RunReport::kLimitsFailed;
    if (!m_output.close(done) && done) {
        if (m_output.stopped()) {
            status = 128 + int(*m_stop);
        } else {
            sayOnStandardError(m_output.failure());
            status = RunReport::kOutputFailed;
        }
    }
    if (m_judge) {
        m_report.say(m_judge->summary());
        if (status == RunReport::kSuccess && m_judge->failed() > 0)
            status = RunReport::kLimitsFailed;
    }
    m_status = status;
    QCoreApplication::exit(status);
}
