// SPDX-License-Identifier: MIT
// Report, the last step of a command line (cli_steps.h): a line per scale
// (with the differences of a compare), the tables read to standard output,
// the total of a list, the JSON summary, and the exit status.
#include "cli/cli_steps.h"
#include "fleet/compare.h"
#include "fleet/table_files.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>

namespace velmora::cli {
using namespace velmora::fleet;
namespace {

// Keeps the order of the list. An empty list becomes an empty array, not null, so a reader of the
// summary can loop over it without a test.
QJsonArray keysJson(const QStringList& keys) {
    QJsonArray a;
    for (const QString& k : keys)
        a << k;
    return a;
}

// Builds one entry of the summary's scales array. The fields from name to error are in every
// entry; the later ones depend on the operation or on what the run did, so a reader must expect
// them to be absent.
QJsonObject runJson(const ScaleRun& run, const Plan& plan) {
    const ScaleJob& job = *run.job;
    const ScaleTarget& t = job.target();
    QJsonObject o;
    o[QStringLiteral("name")] = t.name;
    o[QStringLiteral("link")] =
        t.link == ScaleTarget::Link::Net ? QStringLiteral("net") : QStringLiteral("serial");
    o[QStringLiteral("address")] = t.address();
    o[QStringLiteral("result")] = run.resultWord();
    o[QStringLiteral("records")] = run.records(plan);
    // Rounds to whole milliseconds: 1.23456 becomes 1234.56, then 1235, then 1.235. Dividing by
    // 1000.0 keeps the fraction, which an integer division would drop.
    o[QStringLiteral("seconds")] = qRound(job.seconds() * 1000) / 1000.0;
    o[QStringLiteral("retries")] = job.retriesUsed();
    // The key stays in place on success, with null as its value, so success and an empty error
    // text remain distinct.
    o[QStringLiteral("error")] = job.succeeded() ? QJsonValue() : QJsonValue(job.error());
    if (plan.operation == Operation::Read && !run.outputPath.isEmpty())
        o[QStringLiteral("file")] = run.outputPath;
    if (plan.operation == Operation::Format && job.succeeded())
        o[QStringLiteral("titles")] = keysJson(job.table().titles);
    if (plan.operation == Operation::Delete)
        o[QStringLiteral("refused")] = keysJson(job.refusedKeys());
    // Depends on the run having a plan, not on the operation, so a planned delete shows its lists
    // too. These are the intended keys; for a sync, the written and deleted counts below tell how
    // many were carried out.
    if (run.planned)
        o[QStringLiteral("plan")] = QJsonObject{{QStringLiteral("write"), keysJson(run.toWrite)},
                                                {QStringLiteral("delete"), keysJson(run.toDelete)}};
    if (plan.operation == Operation::Sync) {
        o[QStringLiteral("written")] = job.recordsWritten();
        o[QStringLiteral("deleted")] = job.recordsDeleted();
    }
    // A changedRecords of zero or more also lets the differences in, so a write that worked out
    // its changes first reports them like a compare. A negative value means there is no such
    // count.
    if (run.compared || run.changedRecords >= 0) {
        o[QStringLiteral("added")] = keysJson(run.diff.added);
        QJsonArray changed;
        for (const ChangedRecord& c : run.diff.changed) {
            QJsonArray fields;
            for (const FieldChange& f : c.fields)
                fields << QJsonObject{
                    {QStringLiteral("column"), f.column},
                    {QStringLiteral("scale"), f.scaleLacksColumn ? QJsonValue() : f.onScale},
                    {QStringLiteral("file"), f.inFile}};
            changed << QJsonObject{{QStringLiteral("key"), c.key}, {QStringLiteral("fields"), fields}};
        }
        o[QStringLiteral("changed")] = changed;
        o[QStringLiteral("missing")] = keysJson(run.diff.missing);
        QJsonArray moved;
        for (const MovedColumn& m : run.diff.columnsMoved)
            moved << QJsonObject{{QStringLiteral("column"), m.title},
                                 {QStringLiteral("scale"), m.onScale},
                                 {QStringLiteral("file"), m.inFile}};
        o[QStringLiteral("columns")] =
            QJsonObject{{QStringLiteral("fileOnly"), keysJson(run.diff.columnsInFileOnly)},
                        {QStringLiteral("scaleOnly"), keysJson(run.diff.columnsOnScaleOnly)},
                        {QStringLiteral("moved"), moved}};
    }
    return o;
}

// "1 column in the file only, 2 records differ, 1 record on the scale only"
QString diffCounts(const TableDiff& diff) {
    QStringList parts;
    // Skips a count of zero, so a diff without differences yields an empty text and no stray
    // commas. Only a count of exactly 1 takes the singular wording.
    auto add = [&parts](qsizetype n, const char* one, const char* many) {
        if (n > 0)
            parts << QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    add(diff.columnsInFileOnly.size(), "column in the file only", "columns in the file only");
    add(diff.columnsOnScaleOnly.size(), "column on the scale only", "columns on the scale only");
    add(diff.columnsMoved.size(), "column in another place", "columns in another place");
    add(diff.added.size(), "record in the file only", "records in the file only");
    add(diff.changed.size(), "record differs", "records differ");
    add(diff.missing.size(), "record on the scale only", "records on the scale only");
    return parts.join(QStringLiteral(", "));
}

// The line under the scales' lines of a list: how many ended how.
//   total: 5 scales, 3 equal, 1 differs, 1 failed
QString totalLine(const std::vector<ScaleRun>& runs, const Plan& plan) {
    // Each run falls into exactly one of the four counts, so together they add up to the number of
    // runs. The interruption is tested before success, otherwise an interrupted job would be
    // counted as failed.
    int done = 0, differ = 0, failed = 0, interrupted = 0;
    for (const ScaleRun& run : runs) {
        if (run.job->wasInterrupted())
            ++interrupted;
        else if (!run.job->succeeded())
            ++failed;
        else if (run.differs())
            ++differ;
        else
            ++done;
    }
    QStringList parts{QStringLiteral("%1 scales").arg(runs.size())};
    // A dry run counts as a comparison because it only finds out what would change; its scales are
    // therefore equal or differing, not done.
    const bool comparing = plan.operation == Operation::Compare || plan.dryRun;
    parts << QStringLiteral("%1 %2").arg(done).arg(comparing ? "equal" : "done");
    if (comparing)
        parts << QStringLiteral("%1 %2").arg(differ).arg(differ == 1 ? "differs" : "differ");
    parts << QStringLiteral("%1 failed").arg(failed);
    if (interrupted > 0)
        parts << QStringLiteral("%1 interrupted").arg(interrupted);
    return QStringLiteral("total: ") + parts.join(QStringLiteral(", "));
}

// The result line of a scale that failed or was interrupted, with how far
// it came.
QString failureLine(const ScaleRun& run, const Plan& plan) {
    const ScaleJob& job = *run.job;
    const QString name = job.target().name;
    // The two-argument arg() fills both places in one pass, so a percent sequence inside the name
    // is not mistaken for the place of the error text.
    QString line = job.wasInterrupted() ? QStringLiteral("%1: interrupted").arg(name)
                                        : QStringLiteral("%1: failed: %2").arg(name, job.error());
    // A failed write that wrote nothing gets no count, but an interrupted one shows it even when
    // it is 0.
    if (plan.operation == Operation::Write && (job.recordsWritten() > 0 || job.wasInterrupted()))
        line += QStringLiteral(" (%1 records written before)").arg(job.recordsWritten());
    // The total is the planned list once there is one, otherwise the keys of the request. With 2
    // deletions done out of 5 planned keys the line ends in "(2 of 5 deleted)".
    if (plan.operation == Operation::Delete)
        line += QStringLiteral(" (%1 of %2 deleted)")
                    .arg(job.recordsDeleted())
                    .arg(run.planned ? run.toDelete.size() : plan.keys.size());
    // Without a plan there are no totals to measure against, and a dry run has no progress to
    // report, so both leave the counts out.
    if (plan.operation == Operation::Sync && run.planned && !plan.dryRun)
        line += QStringLiteral(" (wrote %1 of %2, deleted %3 of %4)")
                    .arg(job.recordsWritten())
                    .arg(run.toWrite.size())
                    .arg(job.recordsDeleted())
                    .arg(run.toDelete.size());
    return line;
}

// The result line of one scale, without a line break.
QString resultLine(const ScaleRun& run, const Plan& plan) {
    const ScaleJob& job = *run.job;
    // Failures and interruptions leave here, so the cases below describe successful jobs only.
    if (!job.succeeded())
        return failureLine(run, plan);
    const QString name = job.target().name;
    const QString time = QStringLiteral("%1 s").arg(job.seconds(), 0, 'f', 1);
    switch (plan.operation) {
    case Operation::Read:
        // Each further arg() call fills the lowest numbers still open, so the calls must follow
        // the numbering of the text. The fourth place takes either the output path or nothing.
        return QStringLiteral("%1: %2: %3 records%4 (%5)")
            .arg(name, plan.commandName)
            .arg(run.recordsRead)
            .arg(run.outputPath.isEmpty() ? QString() : QStringLiteral(" to %1").arg(run.outputPath), time);
    case Operation::Write:
        // Zero means the comparison made before writing found no change. A negative count means no
        // such comparison, and the line further down then gives the plain number of records
        // written.
        if (run.changedRecords == 0)
            return QStringLiteral("%1: %2: nothing to write, the scale holds the file's %3 records (%4)")
                .arg(name, plan.commandName)
                .arg(plan.table.keyedRows())
                .arg(time);
        return QStringLiteral("%1: %2: %3 records%4 (%5)")
            .arg(name, plan.commandName)
            .arg(job.recordsWritten())
            .arg(run.changedRecords >= 0 ? QStringLiteral(" added or changed") : QString(), time);
    case Operation::Compare:
        if (run.diff.equal())
            return QStringLiteral("%1: equal, %2 records (%3)").arg(name).arg(run.recordsRead).arg(time);
        return QStringLiteral("%1: differs: %2 (%3 records on the scale, %4)")
            .arg(name, diffCounts(run.diff))
            .arg(run.recordsRead)
            .arg(time);
    case Operation::Sync:
        if (plan.dryRun)
            return QStringLiteral("%1: plan: write %2, delete %3 (%4 records on the scale, %5)")
                .arg(name)
                .arg(run.toWrite.size())
                .arg(run.toDelete.size())
                .arg(run.recordsRead)
                .arg(time);
        return QStringLiteral("%1: sync goods: wrote %2, deleted %3, now equal (%4 records, %5)")
            .arg(name)
            .arg(job.recordsWritten())
            .arg(job.recordsDeleted())
            .arg(run.recordsRead)
            .arg(time);
    case Operation::Format:
        return QStringLiteral("%1: format: %2 columns (%3)")
            .arg(name)
            .arg(job.table().titles.size())
            .arg(time);
    case Operation::Delete:
        return QStringLiteral("%1: deleted %2 of %3 (%4)")
            .arg(name)
            .arg(job.recordsDeleted())
            .arg(run.planned ? run.toDelete.size() : plan.keys.size())
            .arg(time);
    }
    // Every case above returns. The switch has no default, which lets a compiler warn when a new
    // operation has no line of its own.
    return QString();
}

// What the console shows of one scale: its line (and a compare's
// differences) on `lines`; the table of a read to standard output, or the
// titles of a format.
void reportScale(const ScaleRun& run, const Request& request, FILE* lines, const Console& console) {
    const Plan& plan = request.plan;
    put(lines, resultLine(run, plan) + u'\n');
    // Comes before the success test, so a compare that got its differences and then failed still
    // shows them. With a JSON summary they are left to runJson.
    if (plan.operation == Operation::Compare && run.compared && !request.json)
        for (const QString& line : diffReport(run.diff))
            put(lines, QStringLiteral("  ") + line + u'\n');
    // A failed job prints no table or titles, so standard output never gets a partial table from
    // here.
    if (!run.job->succeeded())
        return;
    if (plan.operation == Operation::Read && plan.output.isEmpty())
        put(console.out, QString::fromUtf8(csvText(run.job->table(), false, "\n")));
    if (plan.operation == Operation::Format && !request.json) {
        // A table with titles and no rows goes through the same csvText as a read, so the titles
        // are formatted alike in both.
        FleetTable titles;
        titles.titles = run.job->table().titles;
        const QString line = QString::fromUtf8(csvText(titles, false, "\n"));
        // With several scales the name in front tells whose titles they are; for a single scale
        // the bare line can be used directly as CSV.
        put(console.out, request.many ? run.job->target().name + QStringLiteral(": ") + line : line);
    }
}

// 0 when every scale is done (and equal), 1 when some differed, 3 when some
// failed; a signal that stopped the run wins.
int exitStatus(const std::vector<ScaleRun>& runs, int stoppedBy) {
    if (stoppedBy != 0)
        return stoppedBy == SIGINT ? ExitInterrupted : ExitTerminated;
    int status = ExitDone;
    // Failure outranks difference whatever the order of the scales. For differing, failed,
    // differing the status goes to ExitDiffers, then ExitFailed, and stays there because a
    // difference only replaces ExitDone.
    for (const ScaleRun& run : runs) {
        if (!run.job->succeeded())
            status = ExitFailed;
        else if (run.differs() && status == ExitDone)
            status = ExitDiffers;
    }
    return status;
}

} // namespace

// QJsonObject keeps its keys sorted, so the output lists command, exit, scales, version, whatever
// the order here.
QJsonObject summaryJson(const QString& command, int exitStatus, const QJsonArray& scales) {
    return QJsonObject{{QStringLiteral("version"), kJsonVersion},
                       {QStringLiteral("command"), command},
                       {QStringLiteral("exit"), exitStatus},
                       {QStringLiteral("scales"), scales}};
}

// Every run must have its job set, since the helpers dereference it without a test. The status is
// worked out first because the summary carries it too; the value in the JSON and the one returned
// are therefore the same.
int report(const std::vector<ScaleRun>& runs, const Request& request, int stoppedBy, const Console& console) {
    const Plan& plan = request.plan;
    const int status = exitStatus(runs, stoppedBy);
    // Standard output carries the tables of a read without -o and a format,
    // and the JSON summary; the scales' lines then go to standard error.
    FILE* lines = request.json || (plan.operation == Operation::Read && plan.output.isEmpty()) ||
                          plan.operation == Operation::Format
                      ? console.err
                      : console.out;
    // Filled during the loop and written once after it, so that the summary is a single JSON
    // document rather than one per scale.
    QJsonArray summary;
    for (const ScaleRun& run : runs) {
        if (request.json)
            summary << runJson(run, plan);
        reportScale(run, request, lines, console);
    }
    if (request.many)
        put(lines, totalLine(runs, plan) + u'\n');
    if (request.json)
        put(console.out,
            QString::fromUtf8(QJsonDocument(summaryJson(plan.commandName, status, summary)).toJson()));
    // Output to a pipe or file is usually buffered, so both streams are flushed before the caller
    // gets the status.
    fflush(console.out);
    fflush(console.err);
    return status;
}

} // namespace velmora::cli
