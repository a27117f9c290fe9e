// SPDX-License-Identifier: MIT
// One scale's work: its own link, its own transfer controller (the window's,
// driven through this job as its TransferHost) and its own table, running a
// queue of steps one transfer after another. Many jobs run side by side on
// one event loop (velmora-cli's, or the window's GUI thread), each with its
// own timers and pacing; none blocks the others, not even while it connects.
// It reports as it goes: started, progress of the running step, finished.
//
// A step that fails (a refusal, a timeout, a connection that cannot be made)
// is tried again after a short pause, up to the number of retries: a read or
// a write resumes where it stopped, as the window's Continue does; a step
// that Continue cannot resume (no header read yet, a delete) starts again.
#pragma once

#include "fleet/fleet_table.h"
#include "fleet/scale_list.h"
#include "link/scale_link.h"
#include "protocol/transfer_controller.h"
#include "protocol/transfer_host.h"

#include <QDate>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace velmora::fleet {

// How long a connection attempt may take before it counts as failed (by
// default), and the pause before a step is tried again.
constexpr int kConnectTimeoutMs = 10000;
constexpr int kRetryPauseMs = 500;

struct JobOptions {
    int retries = 3;
    int codePage = 1252; // of the key in a delete frame
    QDate from, to;      // the range of a sales read
    int connectTimeoutMs = kConnectTimeoutMs;
    int replyTimeoutMs = kReplyTimeoutMs; // the window's
};

class ScaleJob : public QObject, public TransferHost {
    Q_OBJECT
public:
    enum class Step { ReadGoods, ReadVariables, ReadSales, Format, WriteGoods, WriteVariables, Delete };

    ScaleJob(const ScaleTarget& target, const JobOptions& options, QObject* parent = nullptr);
    ~ScaleJob() override;

    const ScaleTarget& target() const { return m_target; }
    // The table the steps work on: a read fills it, a write sends it.
    FleetTable& table() { return m_table; }
    const FleetTable& table() const { return m_table; }
    // The table a write sends, taken from wherever it is kept (a file read
    // into a FleetTable, the window's grid): a copy, so the source may change
    // once the job has started. A FleetTable is taken as it is; any other
    // source's rows are all data, and the blank row is added after them.
    void setTable(const files::GridSource& source);

    // Steps run in the order added; `key` is the key of a Delete.
    void addStep(Step step, const QString& key = QString());
    // Called after each step that succeeded, before the next one starts; it
    // may change the table and add steps. Returning false ends the job as
    // failed with the error it set through fail().
    std::function<bool(ScaleJob&, Step)> afterStep;
    void setError(const QString& error) { m_error = error; }

    void start();
    // Ends the job at once, as failed and "interrupted": no further record
    // goes out, a write under way gets its end frame so the scale closes it,
    // the link closes and the transfer is logged with the records the scale
    // acknowledged. Emits finished() (at once) unless the job had ended.
    void stop();
    bool isFinished() const { return m_finished; }
    bool wasInterrupted() const { return m_interrupted; }
    bool isStarted() const { return m_started; }
    bool succeeded() const { return m_succeeded; }
    QString error() const { return m_error; }
    double seconds() const { return m_seconds; }
    int retriesUsed() const { return m_retriesUsed; }
    // Records the scale accepted in write steps, goods deleted.
    int recordsWritten() const { return m_recordsWritten; }
    int recordsDeleted() const { return m_recordsDeleted; }
    // The records of the job's work: written and deleted when it wrote or
    // deleted, otherwise those its last read brought.
    int records() const;
    // Keys of Delete steps the scale refused (after the retries); the other
    // keys were tried all the same, and the job fails with these named.
    QStringList refusedKeys() const { return m_refusedKeys; }

    // Progress of the running step: done of total, total -1 when unknown
    // (a read does not know how many records will come).
    int progressDone() const { return m_progressDone; }
    int progressTotal() const { return m_progressTotal; }
    QString stepName() const;

    // TransferHost
    bool OpenLink() override;
    void CloseLink() override;
    bool sendBytes(const QByteArray& bytes) override;
    void setStatusText(const QString& text) override;
    QString text(TransferText which) const override;
    void showMessage(const QString& text) override;
    QDate startDate() const override { return m_options.from; }
    QDate endDate() const override { return m_options.to; }
    int codePage() const override { return m_options.codePage; }
    int columnCount() const override { return m_table.columnCount(); }
    void insertColumn(int column, const QString& title) override;
    void deleteColumn(int column) override { m_table.deleteColumn(column); }
    void deleteAllRows() override;
    int rowCount() const override { return int(m_table.rows.size()); }
    void insertRow(int row, const QString& text) override;
    void setCellText(int row, int column, const QString& text) override {
        m_table.setCellText(row, column, text);
    }
    QString cellText(int row, int column) const override { return m_table.cell(row, column); }
    void markBlankRow(int row) override;
    int selectionMark() const override { return m_selection; }
    void deleteRow(int row) override { m_table.deleteRow(row); }
    void transferEnded(const TransferSummary& summary) override;

signals:
    void started();
    // done of total, as progressDone() and progressTotal().
    void progressChanged(int done, int total);
    // Once, when the job ends; `reason` is empty on success.
    void finished(bool success, int records, double seconds, const QString& reason);

private:
    struct PlannedStep {
        Step step;
        QString key;
    };
    static void receive(void* context, const char* bytes, int count);
    // The link of the target's kind and the way it opens for an attempt.
    void makeLink();
    void nextStep();
    void attempt();
    void runCommand();
    void onTransferEnded(const TransferSummary& summary);
    void attemptFailed(const QString& reason);
    QString failureReason(const TransferSummary& summary) const;
    TransferKind currentKind() const;
    int recordsSoFar(TransferKind kind) const;
    QString unframedRecordReason(const TransferSummary& summary) const;
    void finish(bool success);
    void appendLog(const QString& command, int records, bool success, double seconds, const QString& reason);
    void setProgress(int done, int total);

    ScaleTarget m_target;
    JobOptions m_options;
    FleetTable m_table;
    int m_selection = -1;
    QList<PlannedStep> m_steps;
    PlannedStep m_current{Step::ReadGoods, QString()};
    int m_attempts = 0;
    int m_retriesUsed = 0;
    bool m_linkOpened = false;
    bool m_linkLost = false;       // the scale hung up during this attempt
    bool m_transferLogged = false; // the current attempt has its log line
    bool m_started = false;
    bool m_finished = false;
    bool m_interrupted = false;
    bool m_wrote = false; // a write or delete step ran
    bool m_succeeded = false;
    QString m_error;
    QStringList m_attemptReasons; // of the current step, one per failed attempt
    QString m_lastTransferReason; // why the transfer that just ended failed
    int m_recordsWritten = 0;
    int m_recordsDeleted = 0;
    QStringList m_refusedKeys;
    int m_deleteSteps = 0; // of the whole job, for its progress
    int m_progressDone = 0;
    int m_progressTotal = -1;
    QElapsedTimer m_clock;
    double m_seconds = 0;
    QTimer m_connectTimeout;
    QTimer m_retryPause;
    // The one link of the job, serial or TCP as the target says. Opening it
    // is the kind's own (makeLink); all else goes through ScaleLink.
    std::unique_ptr<ScaleLink> m_link;
    // Opens the link for an attempt: runs the command once it is open, or
    // fails the attempt.
    std::function<void()> m_openLink;
    // Last, so it goes first: nothing it does on the way out reaches a link
    // that is already gone.
    TransferController m_controller;
};

} // namespace velmora::fleet
