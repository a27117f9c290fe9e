#include "protocol/transfer_controller.h"

#include "protocol/protocol_logging.h"

#include <algorithm>
#include <utility>

namespace velmora {

namespace {

constexpr Command kTransferCommands[] = {
    Command::ImportFile,    Command::WriteGoods, Command::WriteVariables,
    Command::ReadVariables, Command::ReadGoods,  Command::GoodsFormat,
    Command::ReadData,      Command::DeleteRow,  Command::ScaleDelete,
};

char LetterOfCode(ReplyCode code) {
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
size_t RecordIdentity(const QByteArray& frame) {
    return qHash(frame, size_t(0x5ca1e5eedULL));
}

} // namespace

bool Answers(Awaiting awaiting, ReplyKind reply) {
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

Awaiting RecordAwaited(char letter) {
    return letter == 'V'   ? Awaiting::VariablesRecord
           : letter == 'D' ? Awaiting::DataRecord
                           : Awaiting::GoodsRecord;
}

TransferKind ReadKind(TableKind tableKind) {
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

const char* TransferKindName(TransferKind kind) {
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
    : QObject(parent), m_window(window) {
    // Like the window timers they stand for, both timers repeat until their
    // handler stops them; arming again restarts the interval.
    for (int id : {SuccessTimer, FailureTimer}) {
        m_timers[id].setTimerType(Qt::PreciseTimer);
        connect(&m_timers[id], &QTimer::timeout, this, [this, id] { OnTimer(id); });
    }
    m_writePause.setSingleShot(true);
    m_writePause.setTimerType(Qt::PreciseTimer);
    connect(&m_writePause, &QTimer::timeout, this, [this] { m_assembler.FinishWriteStep(*this); });
}

TransferController::~TransferController() = default;

void TransferController::ReceiveBytes(const char* bytes, quint32 count) {
    qCDebug(lcProtocol) << "received" << QByteArrayView(bytes, qsizetype(count));
    m_assembler.ReceiveBytes(*this, bytes, count);
}

void TransferController::linkLost() {
    if (!m_running || m_timers[SuccessTimer].isActive())
        return;
    qCDebug(lcProtocol) << "the link ended while" << (m_kind == Kind::Write ? "writing" : "waiting");
    m_awaiting = velmora::Awaiting::Nothing;
    m_writePause.stop();
    ArmTimer(FailureTimer, kEndNowMs);
}

// --- link and commands ---

bool TransferController::OpenLink() {
    m_window.ShowContinue(false);
    if (!m_window.OpenLink())
        return false;
    m_writePause.stop();
    m_assembler.Reset();
    m_awaiting = velmora::Awaiting::Nothing;
    m_running = true;
    m_kind = Kind::None;
    m_tableFromScale = false;
    m_window.SetTransferRunning(true);
    return true;
}

void TransferController::CloseLink() {
    m_awaiting = velmora::Awaiting::Nothing;
    m_window.CloseLink();
    m_writePause.stop();
    m_assembler.Reset();
    if (m_running) {
        m_running = false;
        m_window.SetTransferRunning(false);
    }
}

void TransferController::SendText(const QByteArray& frame) {
    m_awaiting = velmora::Awaiting::Nothing;
    qCDebug(lcProtocol) << "sent" << frame;
    m_window.SendBytes(frame);
}

void TransferController::Ask(const QByteArray& frame, velmora::Awaiting awaiting) {
    m_awaiting = awaiting;
    qCDebug(lcProtocol) << "sent" << frame;
    m_window.SendBytes(frame);
}

bool TransferController::TakeReply(ReplyKind kind) {
    if (!m_running || !Answers(m_awaiting, kind))
        return false;
    m_awaiting = velmora::Awaiting::Nothing;
    if (kind == ReplyKind::GoodsAccepted || kind == ReplyKind::VariablesAccepted) {
        m_written.insert(m_inFlight);
        ++m_summary.records;
    }
    if (kind == ReplyKind::GoodsRefused || kind == ReplyKind::VariablesRefused ||
        kind == ReplyKind::DeleteRefused)
        m_summary.refused = true;
    return true;
}

void TransferController::EnableCommands(bool on) {
    if (!on) {
        for (Command command : kTransferCommands)
            m_window.SetCommandEnabled(command, false);
        return;
    }
    for (Command command : {Command::ImportFile, Command::ReadVariables, Command::ReadGoods,
                            Command::GoodsFormat, Command::ReadData, Command::DeleteRow})
        m_window.SetCommandEnabled(command, true);
    if (m_tableKind == TableGoods) {
        m_window.SetCommandEnabled(Command::WriteGoods, true);
        m_window.SetCommandEnabled(Command::ScaleDelete, true);
    }
    if (m_tableKind == TableVariables)
        m_window.SetCommandEnabled(Command::WriteVariables, true);
}

void TransferController::OnTimer(int id) {
    // A transfer ends once: whichever timer ends it also stops the other, so
    // a stray reply after the end can no longer turn a success into a
    // failure (or the reverse) on a link that is already closed.
    if (id == SuccessTimer) {
        EnableCommands(true);
        CloseLink();
        m_timers[SuccessTimer].stop();
        m_timers[FailureTimer].stop();
        m_window.SetStatusText(m_window.Text(StringSuccess));
        EndTransfer(true);
        emit finished(true);
    } else if (id == FailureTimer) {
        m_timers[FailureTimer].stop();
        m_timers[SuccessTimer].stop();
        m_window.SetStatusText(QStringLiteral("Fail %1").arg(m_writeIndex));
        CloseLink();
        EnableCommands(true);
        if (m_continueKind != kContinueNone)
            m_window.ShowContinue(true);
        EndTransfer(false);
        emit finished(false);
    }
}

void TransferController::BeginTransfer(TransferKind kind, bool resumed) {
    m_summary = TransferSummary();
    m_summary.kind = kind;
    m_summary.resumed = resumed;
    m_transferClock.start();
    qCDebug(lcProtocol) << TransferKindName(kind) << (resumed ? "resumed" : "started");
}

void TransferController::EndTransfer(bool success) {
    if (m_summary.kind == TransferKind::None)
        return;
    TransferSummary summary = std::exchange(m_summary, TransferSummary());
    summary.success = success;
    summary.milliseconds = m_transferClock.elapsed();
    if (summary.kind == TransferKind::ScaleDelete)
        summary.records = success ? 1 : 0;
    qCDebug(lcProtocol) << TransferKindName(summary.kind) << (success ? "done:" : "failed:")
                        << summary.records << "records in" << summary.milliseconds << "ms";
    m_window.TransferEnded(summary);
}

void TransferController::Stop() {
    if (!m_running)
        return;
    if (m_kind == Kind::Write)
        SendText(EndFrame(m_writeMode));
    m_timers[SuccessTimer].stop();
    m_timers[FailureTimer].stop();
    CloseLink();
    EnableCommands(true);
    EndTransfer(false); // the log shows it as broken off
}

void TransferController::Continue() {
    if (m_running)
        return;
    switch (m_continueKind) {
    case kContinueNone:
        return;
    case kContinueWrite:
        StartWrite(m_writeMode, true);
        return;
    case kContinueGoods:
    case kContinueVariables:
    case kContinueData:
        // The table, its columns and the row counter stay, so the records
        // that follow go below those already read.
        if (!OpenLink())
            return;
        BeginTransfer(ReadKind(m_tableKind), true);
        EnableCommands(false);
        m_kind = Kind::Read;
        Ask(ContinueFrame(static_cast<char>(m_continueKind)),
            RecordAwaited(static_cast<char>(m_continueKind)));
        ArmTimer(FailureTimer, kReplyTimeoutMs);
        return;
    default:
        return;
    }
}

// --- reading ---

void TransferController::StartRead(TransferKind kind, TableKind tableKind, const QByteArray& firstFrame,
                                   velmora::Awaiting awaiting) {
    if (m_running || !OpenLink())
        return;
    BeginTransfer(kind, false);
    EnableCommands(false);
    m_kind = Kind::Read;
    m_tableKind = tableKind;
    Ask(firstFrame, awaiting);
    ArmTimer(FailureTimer, kReplyTimeoutMs);
    m_continueKind = kContinueNone;
}

void TransferController::ReadGoods() {
    StartRead(TransferKind::ReadGoods, TableGoods, ReadFrame('G'), velmora::Awaiting::GoodsHeader);
}

void TransferController::ReadVariables() {
    StartRead(TransferKind::ReadVariables, TableVariables, ReadFrame('V'),
              velmora::Awaiting::VariablesHeader);
}

void TransferController::ReadData() {
    if (m_running || !OpenLink())
        return;
    BeginTransfer(TransferKind::ReadData, false);
    EnableCommands(false);
    m_kind = Kind::Read;
    m_tableKind = TableSalesData;
    const QDate start = m_window.StartDate();
    const QDate end = m_window.EndDate();
    Ask(SalesDataFrame(start.year(), start.month(), start.day(), end.year(), end.month(), end.day()),
        velmora::Awaiting::DataHeader);
    ArmTimer(FailureTimer, kReplyTimeoutMs);
    m_continueKind = kContinueNone;
}

void TransferController::FetchGoodsFormat() {
    StartRead(TransferKind::GoodsFormat, TableGoods, GoodsFormatFrame(), velmora::Awaiting::GoodsFormat);
}

void TransferController::OnReply(ReplyCode code, QByteArrayView payload) {
    const QString text = DecodePayload(payload);
    const char letter = LetterOfCode(code);
    switch (code) {
    case GoodsHeader:
    case VariablesHeader:
    case DataHeader:
    case GoodsFormat: {
        // A header rebuilds the table.
        m_rowCounter = 0;
        m_tableFromScale = true;
        m_window.ClearSortIndicator();
        m_window.DeleteAllRows();
        for (int n = m_window.ColumnCount(); n > 0; --n)
            m_window.DeleteColumn(0);
        const QStringList names = SplitHeaderText(text);
        const int columns = std::min<int>(kMaxReadColumns, static_cast<int>(names.size()));
        for (int k = 0; k < columns; ++k)
            m_window.InsertColumn(k, names[k], kReadColumnWidth);
        m_columnCount = columns;
        if (code != GoodsFormat)
            Ask(ContinueFrame(letter), RecordAwaited(letter));
        return;
    }
    case GoodsRecord:
    case VariablesRecord:
    case DataRecord: {
        const QStringList fields = SplitRecordText(text);
        // The table may have changed under a resumed read (an import, a
        // deleted row): never insert past its end or fill columns it lacks.
        const int row = std::min(m_rowCounter, m_window.RowCount());
        const int columns = std::min(m_columnCount, m_window.ColumnCount());
        const int filled = std::min<int>(columns, static_cast<int>(fields.size()));
        for (int i = 0; i < filled; ++i) {
            if (i == 0)
                m_window.InsertRow(row, fields[0]);
            else
                m_window.SetCellText(row, i, fields[i]);
            m_window.SetCellEditable(row, i);
        }
        m_rowCounter = row + 1;
        ++m_summary.records;
        Ask(ContinueFrame(letter), RecordAwaited(letter));
        return;
    }
    }
}

void TransferController::AppendBlankRow() {
    const int columns = m_window.ColumnCount();
    const int row = m_window.RowCount();
    for (int c = 0; c < columns; ++c) {
        if (c == 0)
            m_window.InsertRow(row, QString());
        m_window.SetCellEditable(row, c);
        m_window.SetRowColor(row, kBlankRowColor);
    }
}

// --- writing ---

void TransferController::StartWrite(WriteMode mode, bool resume) {
    // One transfer at a time, whichever way a command arrives.
    if (m_running)
        return;
    if (resume)
        mode = m_writeMode;
    else
        m_writeMode = mode;
    if (!OpenLink())
        return;
    BeginTransfer(mode == velmora::WriteVariables ? TransferKind::WriteVariables : TransferKind::WriteGoods,
                  resume);
    EnableCommands(false);
    m_kind = Kind::Write;
    m_window.SetStatusText(QStringLiteral(" 0%"));
    // Resuming goes over the table as it is now from its top: the rows the
    // scale has taken are passed over, so the write goes on with the row that
    // failed, wherever a sort or an edit has put it, and sends every row that
    // is new or changed since.
    m_writeIndex = 0;
    m_resumed = resume;
    if (!resume)
        m_written.clear();
    m_continueKind = kContinueWrite;
    const int rows = m_window.RowCount();
    if (rows > 0 && SendRecord(mode)) {
        m_window.SetStatusText(ProgressText(m_writeIndex, rows));
        ++m_writeIndex;
    } else {
        // Nothing went out that the scale will answer: an empty table, or the
        // end frame with the success timer already armed.
        CloseLink();
        EnableCommands(true);
        // An empty table ends here, without a timer: nothing was written.
        if (!m_timers[SuccessTimer].isActive())
            EndTransfer(true);
    }
}

bool TransferController::SendRecord(WriteMode mode) {
    const int rows = m_window.RowCount();
    const int columns = m_window.ColumnCount();
    QByteArray frame;
    for (; m_writeIndex < rows; ++m_writeIndex) {
        if (m_window.CellText(m_writeIndex, 1).isEmpty())
            continue;
        QStringList cells;
        cells.reserve(columns);
        for (int c = 0; c < columns; ++c)
            cells.append(m_window.CellText(m_writeIndex, c));
        frame = WriteFrame(mode, cells);
        if (frame.isEmpty() || !m_resumed || !m_written.contains(RecordIdentity(frame)))
            break;
    }
    if (m_writeIndex >= rows) {
        // No row with a key is left: the write is done. The end frame gets
        // no answer to wait for.
        SendText(EndFrame(mode));
        CancelTimer(FailureTimer);
        ArmTimer(SuccessTimer, kEndNowMs);
        return false;
    }
    if (frame.isEmpty()) {
        // A record over 500 bytes has no frame: the write stops here, at once,
        // with the row in view, rather than wait for an answer that cannot
        // come. Continue tries it again once it has been shortened.
        m_awaiting = velmora::Awaiting::Nothing;
        m_window.ShowRow(m_writeIndex);
        ArmTimer(FailureTimer, kEndNowMs);
        return true;
    }
    m_inFlight = RecordIdentity(frame);
    Ask(frame,
        mode == velmora::WriteVariables ? velmora::Awaiting::VariablesAck : velmora::Awaiting::GoodsAck);
    ArmTimer(FailureTimer, kReplyTimeoutMs);
    return true;
}

// --- deleting ---

void TransferController::DeleteSelectedRow() {
    if (m_running)
        return; // the table holds still while a transfer runs
    const int row = m_window.SelectionMark();
    if (row < 0 || row >= m_window.RowCount() - 1) {
        m_window.ShowMessage(m_window.Text(StringUnselected));
        return;
    }
    m_window.DeleteRow(row);
}

void TransferController::ScaleDelete() {
    if (m_running)
        return;
    const int row = m_window.SelectionMark();
    if (row < 0 || row >= m_window.RowCount() - 1) {
        m_window.ShowMessage(m_window.Text(StringUnselected));
        return;
    }
    const QByteArray frame = DeleteFrame(m_window.CellText(row, 1), m_window.CodePage());
    // The row leaves the table before the transfer starts (also when the link
    // does not open), so the table holds still while the scale answers.
    m_window.DeleteRow(row);
    if (!OpenLink())
        return;
    BeginTransfer(TransferKind::ScaleDelete, false);
    // Like every transfer, the deletion takes the commands away until the
    // scale has answered or the time for its answer is up.
    EnableCommands(false);
    m_kind = Kind::Delete;
    m_window.SetStatusText(QString());
    m_continueKind = kContinueNone;
    Ask(frame, velmora::Awaiting::Deletion);
    ArmTimer(FailureTimer, kReplyTimeoutMs);
}

// --- what the assembler does through its host ---

void TransferController::ArmTimer(TransferTimer timer, int milliseconds) {
    m_timers[timer].start(milliseconds);
}

void TransferController::CancelTimer(TransferTimer timer) {
    m_timers[timer].stop();
}

void TransferController::SetStatusText(const QString& text) {
    m_window.SetStatusText(text);
}

int TransferController::RowCount() const {
    return m_window.RowCount();
}

void TransferController::StartWritePause(int milliseconds) {
    m_writePause.start(milliseconds);
}

} // namespace velmora
