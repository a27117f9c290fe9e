// SPDX-License-Identifier: MIT
#include "protocol/transfer_controller.h"

#include "protocol/protocol_logging.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace velmora {

namespace {

char letterOfCode(ReplyCode code) {
    switch (code) {
    case VariablesHeader:
    case VariablesRecord:
        return 'V';
    case DataHeader:
    case DataRecord:
        return 'D';
    default:
        return 'G';
    }
}

// The identity of a record the scale has taken: its frame, every field of
// the row in it.
size_t recordIdentity(const QByteArray& frame) {
    return qHash(frame, size_t(0x5ca1e5eedULL));
}

} // namespace

bool answers(Awaiting awaiting, ReplyKind reply) {
    switch (awaiting) {
    case Awaiting::Nothing:
        return false;
    case Awaiting::GoodsHeader:
        return reply == ReplyKind::GoodsHeader;
    case Awaiting::VariablesHeader:
        return reply == ReplyKind::VariablesHeader;
    case Awaiting::DataHeader:
        return reply == ReplyKind::DataHeader;
    case Awaiting::GoodsFormat:
        return reply == ReplyKind::GoodsFormat;
    case Awaiting::GoodsRecord:
        return reply == ReplyKind::GoodsRecord || reply == ReplyKind::GoodsEnd;
    case Awaiting::VariablesRecord:
        return reply == ReplyKind::VariablesRecord || reply == ReplyKind::VariablesEnd;
    case Awaiting::DataRecord:
        return reply == ReplyKind::DataRecord || reply == ReplyKind::DataEnd;
    case Awaiting::GoodsAck:
        return reply == ReplyKind::GoodsAccepted || reply == ReplyKind::GoodsRefused;
    case Awaiting::VariablesAck:
        return reply == ReplyKind::VariablesAccepted || reply == ReplyKind::VariablesRefused;
    case Awaiting::Deletion:
        return reply == ReplyKind::Deleted || reply == ReplyKind::DeleteRefused;
    }
    return false;
}

namespace {

Awaiting recordAwaited(char letter) {
    return letter == 'V'   ? Awaiting::VariablesRecord
           : letter == 'D' ? Awaiting::DataRecord
                           : Awaiting::GoodsRecord;
}

TransferKind readKind(TableKind tableKind) {
    switch (tableKind) {
    case TableVariables:
        return TransferKind::ReadVariables;
    case TableSalesData:
        return TransferKind::ReadData;
    default:
        return TransferKind::ReadGoods;
    }
}

} // namespace

const char* transferFailureName(TransferFailure failure) {
    switch (failure) {
    case TransferFailure::None:
        break;
    case TransferFailure::NoLink:
        return "no link";
    case TransferFailure::TimedOut:
        return "timed out";
    case TransferFailure::HungUp:
        return "hung up";
    case TransferFailure::Refused:
        return "refused";
    case TransferFailure::TableChanged:
        return "table changed";
    case TransferFailure::RecordTooLong:
        return "record too long";
    case TransferFailure::Stopped:
        return "stopped";
    }
    return "";
}

const char* transferKindName(TransferKind kind) {
    switch (kind) {
    case TransferKind::ReadGoods:
        return "read goods";
    case TransferKind::ReadVariables:
        return "read variables";
    case TransferKind::ReadData:
        return "read sales";
    case TransferKind::GoodsFormat:
        return "format";
    case TransferKind::WriteGoods:
        return "write goods";
    case TransferKind::WriteVariables:
        return "write variables";
    case TransferKind::ScaleDelete:
        return "delete";
    case TransferKind::None:
        break;
    }
    return "none";
}

TransferController::TransferController(TransferWindow& window, QObject* parent)
    : TransferController(window, &window, parent) {}

TransferController::TransferController(TransferHost& host, QObject* parent)
    : TransferController(host, nullptr, parent) {}

namespace {

// The screen of a host that has none: the transfer runs the same, unseen.
class NoScreen final : public TransferScreen {
public:
    void setActionEnabled(TransferAction, bool) override {}
    void showContinue(bool) override {}
    void showProgressStatus(const QString&) override {}
    void clearSortIndicator() override {}
    void setCellEditable(int, int) override {}
    void setTransferRunning(bool) override {}
    void showRow(int) override {}
};

TransferScreen& noScreen() {
    static NoScreen screen;
    return screen;
}

} // namespace

TransferController::TransferController(TransferHost& host, TransferWindow* window, QObject* parent)
    : QObject(parent), m_host(host), m_screen(window ? static_cast<TransferScreen&>(*window) : noScreen()) {
    // Both timers repeat until their handler stops them, so a handler that
    // returns without ending the transfer leaves it a deadline; arming again
    // restarts the interval.
    for (TransferTimer timer : {SuccessTimer, FailureTimer}) {
        m_timers[timer].setTimerType(Qt::PreciseTimer);
        connect(&m_timers[timer], &QTimer::timeout, this, [this, timer] {
            QTimer& t = m_timers[timer];
            const qint64 rest = (m_due[timer].remainingTimeNSecs() + 999999) / 1000000;
            if (rest > 0) {
                // Armed again since it started: it waits out the rest.
                t.start(int(rest));
                return;
            }
            if (t.interval() != m_intervals[timer])
                t.setInterval(m_intervals[timer]); // repeats at the interval it was armed with
            OnTimer(timer);
        });
    }
    m_writePause.setSingleShot(true);
    m_writePause.setTimerType(Qt::PreciseTimer);
    connect(&m_writePause, &QTimer::timeout, this, [this] { m_assembler.finishWriteStep(*this); });
}

TransferController::~TransferController() = default;

void TransferController::ReceiveBytes(const char* bytes, quint32 count) {
    qCDebug(lcProtocol) << "received" << QByteArrayView(bytes, qsizetype(count));
    m_assembler.ReceiveBytes(*this, bytes, count);
}

void TransferController::linkLost() {
    if (!m_running)
        return;
    qCDebug(lcProtocol) << "the link ended while" << (m_kind == Kind::Write ? "writing" : "waiting");
    // Noted also when the end is decided: an end frame being written now
    // (a serial write waits for the device) has not gone out.
    m_linkLost = true;
    failNow(TransferFailure::HungUp);
}

void TransferController::failNow(TransferFailure why) {
    if (!m_running || m_timers[SuccessTimer].isActive())
        return;
    noteFailure(why, m_kind == Kind::Write ? m_inFlightRow : -1);
    m_awaiting = Awaiting::Nothing;
    m_writePause.stop();
    armTimer(FailureTimer, kEndNowMs);
    m_failingNow = true;
}

// --- link and commands ---

bool TransferController::OpenLink(std::function<void()> retry) {
    if (m_opening)
        return false;
    m_screen.showContinue(false);
    switch (m_host.beginOpenLink()) {
    case LinkOpening::Failed:
        return false;
    case LinkOpening::Pending:
        m_opening = true;
        m_afterOpen = std::move(retry);
        return false;
    case LinkOpening::Open:
        break;
    }
    m_writePause.stop();
    m_assembler.reset();
    m_awaiting = Awaiting::Nothing;
    m_running = true;
    m_linkLost = false;
    m_failingNow = false;
    m_kind = Kind::None;
    m_tableFromScale = false;
    m_screen.setTransferRunning(true);
    return true;
}

void TransferController::linkOpened(bool open) {
    if (!m_opening)
        return;
    m_opening = false;
    const std::function<void()> retry = std::exchange(m_afterOpen, nullptr);
    if (!open)
        return;
    if (retry)
        retry(); // opens the link again, which is open now, and starts
    if (!m_running) {
        // Nothing took the link after all: it closes, and the window is
        // given back.
        m_host.CloseLink();
        m_screen.setTransferRunning(false);
        enableCommands(true);
    }
}

void TransferController::cancelOpening() {
    if (!m_opening)
        return;
    m_opening = false;
    m_afterOpen = nullptr;
    m_host.cancelOpenLink();
}

void TransferController::CloseLink() {
    cancelOpening();
    m_awaiting = Awaiting::Nothing;
    m_holdingRecord = false;
    m_host.CloseLink();
    m_writePause.stop();
    m_assembler.reset();
    if (m_running) {
        m_running = false;
        m_screen.setTransferRunning(false);
    }
}

bool TransferController::SendText(const QByteArray& frame) {
    m_awaiting = Awaiting::Nothing;
    return send(frame);
}

bool TransferController::ask(const QByteArray& frame, Awaiting awaiting) {
    m_awaiting = awaiting;
    return send(frame);
}

bool TransferController::send(const QByteArray& frame) {
    qCDebug(lcProtocol) << "sent" << frame;
    // The link may end while a frame is being written (a serial write waits
    // for the device): such a frame has not gone out either.
    if (m_host.sendBytes(frame) && !m_linkLost)
        return true;
    qCDebug(lcProtocol) << "the link took no frame";
    m_linkLost = true;
    failNow(TransferFailure::HungUp);
    return false;
}

bool TransferController::takeReply(ReplyKind kind) {
    if (!m_running || !answers(m_awaiting, kind)) {
        // Answers nothing in flight (a second acknowledgement during the
        // pause, a late answer): dropped, never held for the next request.
        ++m_strayReplies;
        qCDebug(lcProtocol) << "a reply that answers nothing in flight is dropped:" << m_strayReplies
                            << "so far";
        return false;
    }
    m_awaiting = Awaiting::Nothing;
    // Another answer came to the request a held copy waited on: the copy
    // was a repeat (a record answer keeps it until OnReply has compared).
    if (kind != ReplyKind::GoodsRecord && kind != ReplyKind::VariablesRecord && kind != ReplyKind::DataRecord)
        m_holdingRecord = false;
    if (kind == ReplyKind::GoodsAccepted || kind == ReplyKind::VariablesAccepted) {
        m_inFlightRow = -1;
        m_written.insert(m_inFlight);
        ++m_acknowledged;
        ++m_summary.records;
    }
    if (kind == ReplyKind::GoodsRefused || kind == ReplyKind::VariablesRefused) {
        m_summary.refused = true;
        noteFailure(TransferFailure::Refused, m_inFlightRow);
    }
    if (kind == ReplyKind::DeleteRefused) {
        m_summary.refused = true;
        noteFailure(TransferFailure::Refused, -1, m_deleteKey);
    }
    return true;
}

void TransferController::enableCommands(bool on) {
    if (!on) {
        for (TransferAction action : kTransferActions)
            m_screen.setActionEnabled(action, false);
        return;
    }
    for (TransferAction action :
         {TransferAction::ImportFile, TransferAction::ReadVariables, TransferAction::ReadGoods,
          TransferAction::GoodsFormat, TransferAction::ReadData, TransferAction::DeleteRow})
        m_screen.setActionEnabled(action, true);
    if (m_tableKind == TableGoods) {
        m_screen.setActionEnabled(TransferAction::WriteGoods, true);
        m_screen.setActionEnabled(TransferAction::ScaleDelete, true);
    }
    if (m_tableKind == TableVariables)
        m_screen.setActionEnabled(TransferAction::WriteVariables, true);
}

void TransferController::OnTimer(TransferTimer timer) {
    // A transfer ends once: whichever timer ends it also stops the other, so
    // a stray reply after the end can no longer turn a success into a
    // failure (or the reverse) on a link that is already closed.
    if (timer == SuccessTimer) {
        enableCommands(true);
        CloseLink();
        m_timers[SuccessTimer].stop();
        m_timers[FailureTimer].stop();
        m_host.setStatusText(m_host.text(TransferText::Success));
        endTransfer(true);
        emit finished(true);
    } else if (timer == FailureTimer) {
        // The reply time ran out on a held copy of the last record: no other
        // answer came, so it was the answer.
        if (takeHeldRecord())
            return;
        m_timers[FailureTimer].stop();
        m_timers[SuccessTimer].stop();
        // Nothing said why before the time ran out: no answer came.
        noteFailure(TransferFailure::TimedOut, m_kind == Kind::Write ? m_inFlightRow : -1);
        QString status = QStringLiteral("Fail %1").arg(failNumber());
        if (m_summary.failure == TransferFailure::TableChanged)
            status += QStringLiteral(": ") + m_host.text(TransferText::TableChanged);
        m_host.setStatusText(status);
        CloseLink();
        enableCommands(true);
        if (m_continueKind != ContinueKind::None)
            m_screen.showContinue(true);
        endTransfer(false);
        emit finished(false);
    }
}

void TransferController::beginTransfer(TransferKind kind, bool resumed) {
    m_summary = TransferSummary();
    m_summary.kind = kind;
    m_summary.resumed = resumed;
    m_transferClock.start();
    qCDebug(lcProtocol) << transferKindName(kind) << (resumed ? "resumed" : "started");
}

void TransferController::endTransfer(bool success) {
    if (m_summary.kind == TransferKind::None)
        return;
    TransferSummary summary = std::exchange(m_summary, TransferSummary());
    summary.success = success;
    summary.milliseconds = m_transferClock.elapsed();
    if (summary.kind == TransferKind::ScaleDelete)
        summary.records = success ? 1 : 0;
    if (success) {
        summary.failure = TransferFailure::None;
        summary.failedRow = -1;
        summary.failedKey.clear();
    }
    qCDebug(lcProtocol) << transferKindName(summary.kind) << (success ? "done:" : "failed:")
                        << summary.records << "records in" << summary.milliseconds << "ms"
                        << transferFailureName(summary.failure) << summary.failedKey;
    m_host.transferEnded(summary);
}

int TransferController::failNumber() const {
    // A write whose link ended shows how many records the scale took: the
    // write index may already point past rows that never went out.
    if (m_kind == Kind::Write && m_summary.failure == TransferFailure::HungUp)
        return m_acknowledged;
    // A read shows the records it has read, Continue included.
    if (m_kind == Kind::Read)
        return m_recordsRead;
    return m_writeIndex;
}

void TransferController::noteFailure(TransferFailure why, int row, const QString& key) {
    // The first reason stands: a hang-up after a refusal does not hide it.
    if (m_summary.kind == TransferKind::None || m_summary.failure != TransferFailure::None)
        return;
    m_summary.failure = why;
    m_summary.failedRow = row;
    m_summary.failedKey = row >= 0 && key.isNull() ? m_host.cellText(row, 1) : key;
}

void TransferController::Stop() {
    cancelOpening();
    if (!m_running)
        return;
    noteFailure(TransferFailure::Stopped);
    if (m_kind == Kind::Write)
        SendText(endFrame(m_writeMode));
    m_timers[SuccessTimer].stop();
    m_timers[FailureTimer].stop();
    CloseLink();
    enableCommands(true);
    endTransfer(false); // the log shows it as broken off
}

void TransferController::continueTransfer() {
    if (isRunning())
        return;
    switch (m_continueKind) {
    case ContinueKind::None:
        return;
    case ContinueKind::Write:
        startWrite(m_writeMode, true);
        return;
    case ContinueKind::Goods:
    case ContinueKind::Variables:
    case ContinueKind::Data:
        // The table, its columns and the row counter stay, so the records
        // that follow go below those already read.
        if (!OpenLink([this] { continueTransfer(); }))
            return;
        beginTransfer(readKind(m_tableKind), true);
        enableCommands(false);
        m_kind = Kind::Read;
        armTimer(FailureTimer, kReplyTimeoutMs);
        showReadProgress(true);
        if (m_continueKind == ContinueKind::Goods && m_readAgain) {
            // The scale's table changed under the last read: what was read
            // of it is no longer one table, so it is read again whole.
            m_readAgain = false;
            ask(readFrame('G'), Awaiting::GoodsHeader);
            return;
        }
        if (m_continueKind == ContinueKind::Goods) {
            // The keys held are those of the table as it is now (the
            // operator may have changed it since), and the first record
            // that comes shows whether the scale went on or started over.
            holdKeysOfTable();
            m_firstAfterContinue = true;
        }
        ask(continueFrame(static_cast<char>(m_continueKind)),
            recordAwaited(static_cast<char>(m_continueKind)));
        return;
    }
}

// --- reading ---

void TransferController::startRead(TransferKind kind, TableKind tableKind, const QByteArray& firstFrame,
                                   Awaiting awaiting) {
    if (isRunning() || !OpenLink([=] { startRead(kind, tableKind, firstFrame, awaiting); }))
        return;
    beginTransfer(kind, false);
    enableCommands(false);
    m_kind = Kind::Read;
    m_haveLastRecord = false;
    m_recordsRead = 0;
    m_tableKind = tableKind;
    m_continueKind = ContinueKind::None;
    // The reply time runs from before the frame goes out: a frame the link
    // does not take fails the read at once instead.
    armTimer(FailureTimer, kReplyTimeoutMs);
    showReadProgress(true);
    ask(firstFrame, awaiting);
}

void TransferController::readGoods() {
    startRead(TransferKind::ReadGoods, TableGoods, readFrame('G'), Awaiting::GoodsHeader);
}

void TransferController::readVariables() {
    startRead(TransferKind::ReadVariables, TableVariables, readFrame('V'), Awaiting::VariablesHeader);
}

void TransferController::readData() {
    if (isRunning() || !OpenLink([this] { readData(); }))
        return;
    beginTransfer(TransferKind::ReadData, false);
    enableCommands(false);
    m_kind = Kind::Read;
    m_haveLastRecord = false;
    m_recordsRead = 0;
    m_tableKind = TableSalesData;
    const QDate start = m_host.startDate();
    const QDate end = m_host.endDate();
    m_continueKind = ContinueKind::None;
    armTimer(FailureTimer, kReplyTimeoutMs);
    showReadProgress(true);
    ask(salesDataFrame(start.year(), start.month(), start.day(), end.year(), end.month(), end.day()),
        Awaiting::DataHeader);
}

void TransferController::fetchGoodsFormat() {
    startRead(TransferKind::GoodsFormat, TableGoods, goodsFormatFrame(), Awaiting::GoodsFormat);
}

void TransferController::OnReply(ReplyCode code, QByteArrayView payload) {
    const char letter = letterOfCode(code);
    if (code == GoodsRecord && !takeGoodsRecord(payload))
        return;
    // Variables and sales data have no key: a record equal to the one just
    // taken is held until the reply time shows whether it was a repeat.
    const bool record = code == VariablesRecord || code == DataRecord;
    if (record && m_haveLastRecord && payload == QByteArrayView(m_lastRecord)) {
        // The very record just taken, again: a scale that sends each answer
        // twice. Its next request is still out, so the copy is held, not
        // added, and asks for nothing; if nothing else answers that request
        // before the reply time runs out, the copy was a real record after
        // all (two equal records in a row) and is taken then.
        if (!m_holdingRecord) {
            m_holdingRecord = true;
            m_heldCode = code;
            qCDebug(lcProtocol) << "the record just taken came again: held";
        }
        m_awaiting = recordAwaited(letter);
        return;
    }
    // The next record is asked for before this reply is even decoded, so the
    // scale works on its answer while the window does its share: a read then
    // takes as long as its round trips, not as their sum with the window's
    // work. The frames and their order are the same.
    if (code != GoodsFormat) {
        ask(continueFrame(letter), recordAwaited(letter));
        if (!m_running)
            return;
    }
    QString text = decodePayload(payload);
    switch (code) {
    case GoodsHeader:
    case VariablesHeader:
    case DataHeader:
    case GoodsFormat: {
        // A header rebuilds the table.
        m_rowCounter = 0;
        m_recordsRead = 0;
        m_haveLastRecord = false;
        m_holdingRecord = false;
        m_heldKeys.clear();
        m_firstAfterContinue = false;
        m_readAgain = false;
        m_tableFromScale = true;
        m_screen.clearSortIndicator();
        m_host.deleteAllRows();
        for (int n = m_host.columnCount(); n > 0; --n)
            m_host.deleteColumn(0);
        const QStringList names = splitHeaderText(text);
        const int columns = std::min<int>(kMaxReadColumns, static_cast<int>(names.size()));
        for (int k = 0; k < columns; ++k)
            m_host.insertColumn(k, names[k]);
        m_columnCount = columns;
        return;
    }
    case GoodsRecord:
    case VariablesRecord:
    case DataRecord:
        addRecord(std::move(text), payload);
        return;
    }
}

void TransferController::addRecord(QString text, QByteArrayView payload) {
    m_holdingRecord = false;
    // Kept for the repeat check in its own buffer, which keeps its size from
    // record to record.
    m_lastRecord.resize(payload.size());
    if (!payload.isEmpty())
        std::memcpy(m_lastRecord.data(), payload.data(), size_t(payload.size()));
    m_haveLastRecord = true;
    RecordFields fields;
    splitRecordFields(text, fields);
    // The table may have changed under a resumed read (an import, a
    // deleted row): never insert past its end or fill columns it lacks.
    const int row = std::min(m_rowCounter, m_host.rowCount());
    const int columns = std::min(m_columnCount, m_host.columnCount());
    const int filled = std::min<int>(columns, static_cast<int>(fields.size()));
    if (filled > 0)
        m_host.insertRecordRow(row, fields.data(), filled);
    if (!m_pendingKey.isEmpty())
        m_heldKeys.insert(keyHash(m_pendingKey), row);
    m_pendingKey = QByteArrayView();
    m_rowCounter = row + 1;
    ++m_recordsRead;
    ++m_summary.records;
    showReadProgress(false);
}

void TransferController::showReadProgress(bool now) {
    if (!now && m_readStatusClock.isValid() && m_readStatusClock.elapsed() < kReadStatusMs)
        return;
    m_readStatusClock.start();
    m_screen.showProgressStatus(m_host.text(TransferText::Reading).arg(m_recordsRead));
}

namespace {

// The second field of a goods record as it travels, "\X2C" and all: the key
// Scale Del. uses. Empty when the record has no second field.
QByteArrayView recordKey(QByteArrayView payload) {
    const qsizetype zero = payload.indexOf('\0');
    if (zero >= 0)
        payload = payload.first(zero);
    const qsizetype first = payload.indexOf(',');
    if (first < 0)
        return {};
    const QByteArrayView rest = payload.sliced(first + 1);
    const qsizetype second = rest.indexOf(',');
    return second < 0 ? rest : rest.first(second);
}

QByteArray keyBytes(const QString& cell) {
    return escapeField(cell).toUtf8();
}

} // namespace

size_t TransferController::keyHash(QByteArrayView key) {
    return qHash(key, size_t(0x6b657973ULL));
}

int TransferController::heldRowOf(QByteArrayView key) const {
    // A hash is only a hint: the row's own key decides.
    for (auto it = m_heldKeys.constFind(keyHash(key)); it != m_heldKeys.cend() && it.key() == keyHash(key);
         ++it)
        if (keyBytes(m_host.cellText(it.value(), 1)) == key)
            return it.value();
    return -1;
}

void TransferController::holdKeysOfTable() {
    m_heldKeys.clear();
    const int rows = std::min(m_rowCounter, m_host.rowCount());
    m_heldKeys.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        const QString key = m_host.cellText(row, 1);
        if (!key.isEmpty())
            m_heldKeys.insert(keyHash(keyBytes(key)), row);
    }
}

bool TransferController::sameRecord(int row, QByteArrayView payload) const {
    QString text = decodePayload(payload);
    RecordFields fields;
    splitRecordFields(text, fields);
    const int columns = std::min(m_columnCount, m_host.columnCount());
    for (int c = 0; c < columns; ++c)
        if (m_host.cellText(row, c) != (c < fields.size() ? fields[c] : QStringView()))
            return false;
    return true;
}

bool TransferController::takeGoodsRecord(QByteArrayView payload) {
    const bool first = std::exchange(m_firstAfterContinue, false);
    const QByteArrayView key = recordKey(payload);
    m_pendingKey = key;
    if (key.isEmpty())
        return true; // no key to hold: taken as it comes
    const int held = heldRowOf(key);
    if (held < 0)
        return true;
    m_pendingKey = QByteArrayView();
    if (first) {
        // Continue got a record the table holds already: the scale started
        // its table over (it restarted and forgot where the read was). The
        // read starts again from the header rather than add it twice.
        qCDebug(lcProtocol) << "the scale started its table over: reading it again";
        ask(readFrame('G'), Awaiting::GoodsHeader);
        return false;
    }
    if (sameRecord(held, payload)) {
        // A repeat of a record held (a scale that answers twice, or late, or
        // holds the record twice): not added again. The request still waits
        // for its own answer; if none comes within the reply time, the
        // repeat was that answer and the read goes on (takeHeldRecord).
        qCDebug(lcProtocol) << "a record held came again: dropped";
        m_awaiting = Awaiting::GoodsRecord;
        m_holdingRecord = true;
        m_heldCode = GoodsRecord;
        return false;
    }
    // Another record under a key held: the scale's table changed while it
    // was read, so the rows are not one table any more.
    qCDebug(lcProtocol) << "another record under a key held: the scale's table changed";
    noteFailure(TransferFailure::TableChanged, held,
                decodePayload(key).replace(QLatin1String("\\X2C"), QLatin1String(",")));
    m_readAgain = true;
    failNow(TransferFailure::TableChanged);
    return false;
}

bool TransferController::takeHeldRecord() {
    const char letter = letterOfCode(m_heldCode);
    if (!m_holdingRecord || !m_running || m_awaiting != recordAwaited(letter))
        return false;
    qCDebug(lcProtocol) << "no other answer came: the held record answered the request";
    m_holdingRecord = false;
    const QByteArray record = m_lastRecord;
    armTimer(FailureTimer, kReplyTimeoutMs);
    m_continueKind = ContinueKind(letter);
    ask(continueFrame(letter), recordAwaited(letter));
    // A goods record whose key the table holds was the answer, but is there
    // already; an equal variables or sales record is one more.
    if (m_running && m_heldCode != GoodsRecord)
        addRecord(decodePayload(record), record);
    return true;
}

void TransferController::appendBlankRow() {
    const int columns = m_host.columnCount();
    const int row = m_host.rowCount();
    for (int c = 0; c < columns; ++c) {
        if (c == 0)
            m_host.insertRow(row, QString());
        m_screen.setCellEditable(row, c);
    }
    if (columns > 0)
        m_host.markBlankRow(row);
}

// --- writing ---

void TransferController::startWrite(WriteMode mode, bool resume) {
    // One transfer at a time, whichever way a command arrives.
    if (isRunning())
        return;
    if (resume)
        mode = m_writeMode;
    else
        m_writeMode = mode;
    if (!OpenLink([=] { startWrite(mode, resume); }))
        return;
    beginTransfer(mode == WriteMode::Variables ? TransferKind::WriteVariables : TransferKind::WriteGoods,
                  resume);
    enableCommands(false);
    m_kind = Kind::Write;
    m_host.setStatusText(QStringLiteral(" 0%"));
    // Resuming goes over the table as it is now from its top: the rows the
    // scale has taken are passed over, so the write goes on with the row that
    // failed, wherever a sort or an edit has put it, and sends every row that
    // is new or changed since.
    m_writeIndex = 0;
    m_inFlightRow = -1;
    m_resumed = resume;
    if (!resume) {
        m_written.clear();
        m_acknowledged = 0;
    }
    m_continueKind = ContinueKind::Write;
    const int rows = m_host.rowCount();
    if (rows > 0 && sendRecord(mode)) {
        m_host.setStatusText(progressText(m_writeIndex, rows));
        ++m_writeIndex;
    } else if (rows > 0 && !m_timers[SuccessTimer].isActive()) {
        // The end frame did not go out: the failure timer ends the write,
        // and Continue sends the end frame again.
    } else {
        // Nothing went out that the scale will answer: an empty table, or the
        // end frame with the success timer already armed.
        CloseLink();
        enableCommands(true);
        // An empty table ends here, without a timer: nothing was written.
        if (!m_timers[SuccessTimer].isActive())
            endTransfer(true);
    }
}

bool TransferController::sendRecord(WriteMode mode) {
    const int rows = m_host.rowCount();
    const int columns = m_host.columnCount();
    QByteArray frame;
    for (; m_writeIndex < rows; ++m_writeIndex) {
        if (m_host.cellText(m_writeIndex, 1).isEmpty())
            continue;
        QStringList cells;
        cells.reserve(columns);
        for (int c = 0; c < columns; ++c)
            cells.append(m_host.cellText(m_writeIndex, c));
        frame = writeFrame(mode, cells);
        if (frame.isEmpty() || !m_resumed || !m_written.contains(recordIdentity(frame)))
            break;
    }
    if (m_writeIndex >= rows) {
        // No row with a key is left: the write is done once the end frame
        // went out. It gets no answer to wait for.
        if (SendText(endFrame(mode))) {
            cancelTimer(FailureTimer);
            armTimer(SuccessTimer, kEndNowMs);
        }
        return false;
    }
    if (frame.isEmpty()) {
        // A record over 500 bytes has no frame: the write stops here, at once,
        // with the row in view, rather than wait for an answer that cannot
        // come. Continue tries it again once it has been shortened.
        m_awaiting = Awaiting::Nothing;
        noteFailure(TransferFailure::RecordTooLong, m_writeIndex);
        m_screen.showRow(m_writeIndex);
        armTimer(FailureTimer, kEndNowMs);
        return true;
    }
    m_inFlight = recordIdentity(frame);
    m_inFlightRow = m_writeIndex;
    armTimer(FailureTimer, kReplyTimeoutMs);
    ask(frame, mode == WriteMode::Variables ? Awaiting::VariablesAck : Awaiting::GoodsAck);
    return true;
}

// --- deleting ---

void TransferController::deleteSelectedRow() {
    if (isRunning())
        return; // the table holds still while a transfer runs
    const int row = m_host.selectionMark();
    if (row < 0 || row >= m_host.rowCount() - 1) {
        m_host.showMessage(m_host.text(TransferText::Unselected));
        return;
    }
    m_host.deleteRow(row);
}

void TransferController::scaleDelete() {
    if (isRunning())
        return;
    const int row = m_host.selectionMark();
    if (row < 0 || row >= m_host.rowCount() - 1) {
        m_host.showMessage(m_host.text(TransferText::Unselected));
        return;
    }
    m_deleteKey = m_host.cellText(row, 1);
    const QByteArray frame = deleteFrame(m_deleteKey, m_host.codePage());
    // The row leaves the table before the transfer starts (also when the link
    // does not open), so the table holds still while the scale answers.
    m_host.deleteRow(row);
    sendDeletion(frame);
}

void TransferController::sendDeletion(const QByteArray& frame) {
    if (isRunning() || !OpenLink([this, frame] { sendDeletion(frame); }))
        return;
    beginTransfer(TransferKind::ScaleDelete, false);
    // Like every transfer, the deletion takes the commands away until the
    // scale has answered or the time for its answer is up.
    enableCommands(false);
    m_kind = Kind::Delete;
    m_host.setStatusText(QString());
    m_continueKind = ContinueKind::None;
    armTimer(FailureTimer, kReplyTimeoutMs);
    ask(frame, Awaiting::Deletion);
}

// --- what the assembler does through its host ---

void TransferController::armTimer(TransferTimer timer, int milliseconds) {
    // Every reply arms the reply timer 3 s on, once per record of a read. A
    // running timer that fires no later than the new time keeps running and
    // then waits out the rest, so a record costs a clock read instead of
    // taking the timer out of the event loop's list and putting it back.
    // A transfer that fails now is not given the reply time again by the
    // reply it was acting on.
    if (timer == FailureTimer && m_failingNow && milliseconds > kEndNowMs)
        return;
    // Every wait for a reply is armed with the window's reply time; a job
    // of velmora-cli may have set its own.
    if (timer == FailureTimer && milliseconds == kReplyTimeoutMs)
        milliseconds = m_replyTimeoutMs;
    QTimer& t = m_timers[timer];
    const QDeadlineTimer due(milliseconds, Qt::PreciseTimer);
    const bool keep = t.isActive() && m_intervals[timer] == milliseconds && m_due[timer] <= due;
    m_due[timer] = due;
    m_intervals[timer] = milliseconds;
    if (!keep)
        t.start(milliseconds);
}

void TransferController::cancelTimer(TransferTimer timer) {
    m_timers[timer].stop();
}

void TransferController::setStatusText(const QString& text) {
    m_host.setStatusText(text);
}

int TransferController::rowCount() const {
    return m_host.rowCount();
}

void TransferController::startWritePause(int milliseconds) {
    m_writePause.start(milliseconds);
}

} // namespace velmora
