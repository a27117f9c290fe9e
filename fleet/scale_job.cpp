// SPDX-License-Identifier: MIT
#include "fleet/scale_job.h"

#include "link/com_port.h"
#include "link/my_socket.h"
#include "protocol/frames.h"
#include "protocol/transfer_log.h"

#include <QDateTime>

namespace velmora::fleet {

ScaleJob::ScaleJob(const ScaleTarget& target, const JobOptions& options, QObject* parent)
    : QObject(parent), m_target(target), m_options(options), m_controller(*this) {
    m_controller.setReplyTimeout(m_options.replyTimeoutMs);
    m_connectTimeout.setSingleShot(true);
    m_retryPause.setSingleShot(true);
    connect(&m_retryPause, &QTimer::timeout, this, &ScaleJob::attempt);
    makeLink();
    // A hang-up ends the transfer at once; the retry goes on from there.
    connect(m_link.get(), &ScaleLink::linkLost, this, [this] {
        m_linkLost = true;
        m_controller.linkLost();
    });
}

ScaleJob::~ScaleJob() {
    m_link->setReceiveCallback(nullptr, nullptr);
    m_link->Close();
}

void ScaleJob::makeLink() {
    if (m_target.link == ScaleTarget::Link::Serial) {
        auto* port = new LsComm::CComPort(this);
        m_link.reset(port);
        m_openLink = [this, port] {
            if (!port->openPath(m_target.device, quint32(m_target.baud))) {
                attemptFailed(QStringLiteral("serial device %1 does not open").arg(m_target.device));
                return;
            }
            runCommand();
        };
        return;
    }
    auto* socket = new CMySocket(this);
    m_link.reset(socket);
    // The socket gives up an attempt after the connect time-out and says
    // why; the job's own bound, a little later, is there should no report
    // come at all.
    socket->setConnectTimeout(m_options.connectTimeoutMs);
    connect(&m_connectTimeout, &QTimer::timeout, this, [this, socket] {
        socket->Close(); // no report comes for a closed attempt
        attemptFailed(QStringLiteral("no connection to %1: no answer within %2 s")
                          .arg(m_target.address(), connectSeconds(m_options.connectTimeoutMs)));
    });
    connect(socket, &CMySocket::connectFinished, this, [this, socket](bool connected) {
        m_connectTimeout.stop();
        if (connected)
            runCommand();
        else
            attemptFailed(QStringLiteral("no connection to %1: %2")
                              .arg(m_target.address(), socket->lastConnectFailureText()));
    });
    m_openLink = [this, socket] {
        socket->Create();
        m_connectTimeout.start(m_options.connectTimeoutMs + 2000);
        if (!socket->beginConnect(m_target.host, m_target.port)) {
            m_connectTimeout.stop();
            const QString why = socket->lastConnectFailureText();
            attemptFailed(
                QStringLiteral("no connection to %1%2")
                    .arg(m_target.address(), why.isEmpty() ? QString() : QStringLiteral(": ") + why));
        }
    };
}

void ScaleJob::addStep(Step step, const QString& key) {
    m_steps.append({step, key});
    if (step == Step::Delete)
        ++m_deleteSteps;
}

QString ScaleJob::stepName() const {
    switch (m_current.step) {
    case Step::ReadGoods:
        return QStringLiteral("read goods");
    case Step::ReadVariables:
        return QStringLiteral("read variables");
    case Step::ReadSales:
        return QStringLiteral("read sales");
    case Step::Format:
        return QStringLiteral("format");
    case Step::WriteGoods:
        return QStringLiteral("write goods");
    case Step::WriteVariables:
        return QStringLiteral("write variables");
    case Step::Delete:
        return QStringLiteral("delete");
    }
    return QString();
}

void ScaleJob::setTable(const files::GridSource& source) {
    if (const auto* table = dynamic_cast<const FleetTable*>(&source)) {
        m_table = *table; // shared until one of them changes
        return;
    }
    m_table.clear();
    for (int c = 0; c < source.columnCount(); ++c)
        m_table.titles << source.columnTitle(c);
    m_table.rows.reserve(source.rowCount() + 1);
    for (int r = 0; r < source.rowCount(); ++r) {
        QStringList cells;
        cells.reserve(m_table.titles.size());
        for (int c = 0; c < source.columnCount(); ++c)
            cells << source.cellText(r, c);
        m_table.rows << cells;
    }
    m_table.appendBlankRow();
}

int ScaleJob::records() const {
    return m_wrote ? m_recordsWritten + m_recordsDeleted : m_table.dataRows();
}

void ScaleJob::start() {
    if (m_started)
        return;
    m_started = true;
    m_clock.start();
    emit started();
    nextStep();
}

void ScaleJob::nextStep() {
    if (m_steps.isEmpty()) {
        if (!m_refusedKeys.isEmpty())
            m_error = QStringLiteral("the scale refused to delete %1 (it may not hold %2)")
                          .arg(m_refusedKeys.join(QStringLiteral(", ")),
                               m_refusedKeys.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
        finish(m_refusedKeys.isEmpty());
        return;
    }
    m_current = m_steps.takeFirst();
    m_attempts = 0;
    m_attemptReasons.clear();
    if (m_current.step == Step::WriteGoods || m_current.step == Step::WriteVariables ||
        m_current.step == Step::Delete)
        m_wrote = true;
    switch (m_current.step) {
    case Step::WriteGoods:
    case Step::WriteVariables:
        setProgress(0, m_table.keyedRows());
        break;
    case Step::Delete:
        setProgress(m_recordsDeleted, m_deleteSteps); // over all the keys
        break;
    default:
        setProgress(0, -1);
        break;
    }
    attempt();
}

void ScaleJob::attempt() {
    ++m_attempts;
    m_linkOpened = false;
    m_linkLost = false;
    m_transferLogged = false;
    m_openLink();
}

void ScaleJob::runCommand() {
    // A step tried again goes on where it stopped when Continue can do that;
    // otherwise it starts afresh.
    const bool resume = m_attempts > 1 && m_current.step != Step::Delete && m_current.step != Step::Format &&
                        m_controller.continueKind() != ContinueKind::None;
    if (resume) {
        m_controller.continueTransfer();
    } else {
        switch (m_current.step) {
        case Step::ReadGoods:
            m_controller.readGoods();
            break;
        case Step::ReadVariables:
            m_controller.readVariables();
            break;
        case Step::ReadSales:
            m_controller.readData();
            break;
        case Step::Format:
            m_controller.fetchGoodsFormat();
            break;
        case Step::WriteGoods:
            m_controller.writeGoods();
            break;
        case Step::WriteVariables:
            m_controller.writeVariables();
            break;
        case Step::Delete:
            // The key as the window's Scale Del. finds it: the second cell of
            // the selected row, above the blank row.
            m_table.clear();
            m_table.titles = QStringList{QString(), QString()};
            m_table.rows = {QStringList{QString(), m_current.key}};
            m_table.appendBlankRow();
            m_selection = 0;
            m_controller.scaleDelete();
            break;
        }
    }
    if (!m_linkOpened)
        attemptFailed(QStringLiteral("the link to %1 did not open").arg(m_target.address()));
}

// --- the link ---

void ScaleJob::receive(void* context, const char* bytes, int count) {
    auto* job = static_cast<ScaleJob*>(context);
    job->m_controller.ReceiveBytes(bytes, quint32(count));
}

bool ScaleJob::OpenLink() {
    // The link was opened (or connected) just before the command.
    if (!m_link->isUp())
        return false;
    m_link->setReceiveCallback(&ScaleJob::receive, this);
    m_linkOpened = true;
    return true;
}

void ScaleJob::CloseLink() {
    m_connectTimeout.stop();
    m_link->Close();
}

bool ScaleJob::sendBytes(const QByteArray& bytes) {
    return m_link->sendFrame(bytes);
}

// --- what the controller shows ---

void ScaleJob::setStatusText(const QString& text) {
    // A write's progress: the rows gone through, as the window's percentage.
    if (text.endsWith(u'%') &&
        (m_current.step == Step::WriteGoods || m_current.step == Step::WriteVariables) && rowCount() > 0)
        setProgress(int(qint64(m_controller.writeIndex()) * m_progressTotal / rowCount()), m_progressTotal);
}

QString ScaleJob::text(TransferText which) const {
    switch (which) {
    case TransferText::Success:
        return QStringLiteral("Success");
    case TransferText::Unselected:
        return QStringLiteral("Unselected");
    case TransferText::Reading: // the controller shows it only on a screen; the words all the same
        return QStringLiteral("Reading... %1 records");
    case TransferText::TableChanged:
        break;
    }
    return QString();
}

void ScaleJob::showMessage(const QString& text) {
    m_error = text;
}

// --- the table ---

void ScaleJob::insertColumn(int column, const QString& title) {
    m_table.insertColumn(column, title, 0); // a table without a screen has no widths
}

void ScaleJob::deleteAllRows() {
    m_table.rows.clear();
    m_table.hasBlankRow = false;
}

void ScaleJob::insertRow(int row, const QString& text) {
    m_table.insertRow(row, text);
    if (m_current.step == Step::ReadGoods || m_current.step == Step::ReadVariables ||
        m_current.step == Step::ReadSales)
        setProgress(m_table.dataRows(), -1);
}

void ScaleJob::markBlankRow(int row) {
    // A read's or a format's last row.
    if (row == m_table.rows.size() - 1)
        m_table.hasBlankRow = true;
}

// --- the end of a transfer ---

void ScaleJob::appendLog(const QString& command, int records, bool success, double seconds,
                         const QString& reason) {
    TransferLogEntry entry;
    entry.time = QDateTime::currentDateTime();
    entry.scale = m_target.logName();
    entry.command = command;
    entry.records = records;
    entry.success = success;
    entry.interrupted = !success && m_interrupted;
    entry.seconds = seconds;
    entry.reason = reason;
    appendTransferLog(entry);
    m_transferLogged = true;
}

void ScaleJob::transferEnded(const TransferSummary& summary) {
    if (summary.kind == TransferKind::WriteGoods || summary.kind == TransferKind::WriteVariables)
        m_recordsWritten += summary.records;
    // Why it failed, while the link's and the controller's state still say so.
    m_lastTransferReason.clear();
    if (!summary.success) {
        if (m_interrupted)
            m_lastTransferReason = QStringLiteral("interrupted");
        else if (summary.failure == TransferFailure::TableChanged)
            m_lastTransferReason =
                QStringLiteral(
                    "the goods on the scale changed during the read (record %1 came again, changed)")
                    .arg(summary.failedKey);
        else
            m_lastTransferReason = unframedRecordReason(summary);
        if (m_lastTransferReason.isEmpty())
            m_lastTransferReason = failureReason(summary);
    }
    appendLog(QString::fromLatin1(transferKindName(summary.kind)), summary.records, summary.success,
              double(summary.milliseconds) / 1000.0, m_lastTransferReason);
    // The controller is still inside its timer's handler; go on from the
    // event loop.
    QTimer::singleShot(0, this, [this, summary] { onTransferEnded(summary); });
}

void ScaleJob::onTransferEnded(const TransferSummary& summary) {
    if (m_finished) // stopped meanwhile
        return;
    if (!summary.success) {
        // A record too long for a frame stays too long: no retry.
        if (m_lastTransferReason.contains(QLatin1String("is too long to send"))) {
            m_error = m_lastTransferReason;
            finish(false);
            return;
        }
        // A key the scale will not delete (it does not hold it) does not
        // stop the other keys: it is named at the end.
        if (summary.kind == TransferKind::ScaleDelete && summary.refused && m_attempts > m_options.retries) {
            CloseLink();
            m_refusedKeys << m_current.key;
            nextStep();
            return;
        }
        attemptFailed(m_lastTransferReason);
        return;
    }
    if (summary.kind == TransferKind::ScaleDelete)
        setProgress(++m_recordsDeleted, m_deleteSteps);
    else if (m_progressTotal >= 0)
        setProgress(m_progressTotal, m_progressTotal);
    if (afterStep && !afterStep(*this, m_current.step)) {
        finish(false);
        return;
    }
    nextStep();
}

TransferKind ScaleJob::currentKind() const {
    switch (m_current.step) {
    case Step::ReadGoods:
        return TransferKind::ReadGoods;
    case Step::ReadVariables:
        return TransferKind::ReadVariables;
    case Step::ReadSales:
        return TransferKind::ReadData;
    case Step::Format:
        return TransferKind::GoodsFormat;
    case Step::WriteGoods:
        return TransferKind::WriteGoods;
    case Step::WriteVariables:
        return TransferKind::WriteVariables;
    case Step::Delete:
        return TransferKind::ScaleDelete;
    }
    return TransferKind::None;
}

int ScaleJob::recordsSoFar(TransferKind kind) const {
    switch (kind) {
    case TransferKind::WriteGoods:
    case TransferKind::WriteVariables:
        return m_recordsWritten; // acknowledged, over the resumed attempts too
    case TransferKind::ScaleDelete:
        return m_recordsDeleted;
    default:
        return m_table.dataRows(); // read so far, over the resumed attempts too
    }
}

QString ScaleJob::failureReason(const TransferSummary& summary) const {
    const int done = recordsSoFar(summary.kind);
    const QString after =
        summary.kind == TransferKind::ScaleDelete || summary.kind == TransferKind::GoodsFormat ? QString()
        : done > 0 ? QStringLiteral(" after record %1").arg(done)
                   : QStringLiteral(" before the first record");
    if (m_linkLost)
        return m_target.link == ScaleTarget::Link::Serial
                   ? QStringLiteral("the serial device %1 ended the link%2").arg(m_target.device, after)
                   : QStringLiteral("the scale hung up%1").arg(after);
    const bool refused = summary.refused;
    switch (summary.kind) {
    case TransferKind::WriteGoods:
    case TransferKind::WriteVariables:
        if (refused)
            return QStringLiteral("the scale refused record %1 (row %2 of the table)")
                .arg(m_table.cell(m_controller.writeIndex() - 1, 1))
                .arg(m_controller.writeIndex());
        break;
    case TransferKind::ScaleDelete:
        if (refused)
            return QStringLiteral("the scale refused to delete %1 (it may not hold it)").arg(m_current.key);
        break;
    default:
        break;
    }
    return QStringLiteral("no answer from the scale within %1 s%2")
        .arg(connectSeconds(m_options.replyTimeoutMs), after);
}

QString ScaleJob::unframedRecordReason(const TransferSummary& summary) const {
    if (summary.kind != TransferKind::WriteGoods && summary.kind != TransferKind::WriteVariables)
        return QString();
    // The write stops at the row it could not frame, as at a refused one.
    const int row = m_controller.writeIndex() - 1;
    if (row < 0 || row >= m_table.dataRows())
        return QString();
    const QStringList& cells = m_table.rows[row];
    const WriteMode mode =
        summary.kind == TransferKind::WriteVariables ? WriteMode::Variables : WriteMode::Goods;
    if (cells.value(1).isEmpty() || !writeFrame(mode, cells).isEmpty())
        return QString();
    return QStringLiteral(
               "record %1 (row %2 of the table) is too long to send (a record frame holds at most %3 bytes)")
        .arg(cells.value(1))
        .arg(row + 1)
        .arg(kMaxRecordFrameBytes);
}

// The reasons of a step's failed attempts in one text: the reason alone
// when there was one attempt, with the count when all were alike, otherwise
// each run of alike attempts with their numbers.
namespace {
QString attemptsText(const QStringList& reasons) {
    if (reasons.size() <= 1)
        return reasons.value(0);
    QStringList parts;
    for (qsizetype i = 0; i < reasons.size();) {
        qsizetype j = i;
        while (j + 1 < reasons.size() && reasons[j + 1] == reasons[i])
            ++j;
        if (i == 0 && j == reasons.size() - 1)
            return QStringLiteral("%1 (all %2 attempts)").arg(reasons[i]).arg(reasons.size());
        parts << (i == j ? QStringLiteral("attempt %1: %2").arg(i + 1).arg(reasons[i])
                         : QStringLiteral("attempts %1-%2: %3").arg(i + 1).arg(j + 1).arg(reasons[i]));
        i = j + 1;
    }
    return parts.join(QStringLiteral("; "));
}
} // namespace

void ScaleJob::attemptFailed(const QString& reason) {
    CloseLink();
    m_attemptReasons << reason;
    m_error = attemptsText(m_attemptReasons);
    if (m_attempts <= m_options.retries) {
        ++m_retriesUsed;
        m_retryPause.start(kRetryPauseMs);
        return;
    }
    finish(false);
}

void ScaleJob::stop() {
    if (m_finished)
        return;
    m_interrupted = true;
    if (!m_started) {
        m_started = true;
        m_clock.start();
    }
    m_retryPause.stop();
    m_connectTimeout.stop();
    m_transferLogged = false;
    if (m_controller.isRunning())
        m_controller.Stop(); // the end frame of a write; its log line comes through transferEnded
    CloseLink();
    m_error = QStringLiteral("interrupted");
    finish(false);
}

void ScaleJob::finish(bool success) {
    if (m_finished)
        return;
    CloseLink();
    m_finished = true;
    m_succeeded = success;
    if (success)
        m_error.clear();
    m_seconds = double(m_clock.elapsed()) / 1000.0;
    // A scale that could not be reached at all (no connection, a device that
    // does not open) is in the log as well: a job that checks the log must
    // not see only the scales that answered.
    if (!success && !m_transferLogged)
        appendLog(stepName(), m_interrupted ? recordsSoFar(currentKind()) : 0, false, m_seconds, m_error);
    emit finished(success, records(), m_seconds, m_error);
}

void ScaleJob::setProgress(int done, int total) {
    if (done == m_progressDone && total == m_progressTotal)
        return;
    m_progressDone = done;
    m_progressTotal = total;
    emit progressChanged(done, total);
}

} // namespace velmora::fleet
