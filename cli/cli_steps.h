// SPDX-License-Identifier: MIT
// The steps of one velmora-cli command line, in the order runCli takes them:
//   parse  (cli_parse.cpp)  the options into a Request, every usage mistake
//                           named before anything is read or sent;
//   plan   (cli_app.cpp)    the scales, the files they need, a job each;
//   run    (cli_app.cpp)    the fleet's jobs to their end, with progress;
//   report (cli_report.cpp) a line per scale or the JSON summary, and the
//                           exit status.
#pragma once

#include "cli/console.h"
#include "fleet/fleet_run.h"
#include "fleet/scale_job.h"
#include "fleet/scale_list.h"
#include "link/scale_search.h"

#include <QDateTime>
#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velmora::cli {

// The shape of the --json summary (the manual page describes it); 1 was the
// shape before the field.
constexpr int kJsonVersion = 2;

void put(FILE* out, const QString& text);

// The command line's view of the fleet's plan: the output pattern of a read.
struct Plan : fleet::FleetPlan {
    QString output; // read: the file (or pattern); empty for standard output
};

// What a command line asks for, every option read and checked: the steps
// after parse never see the parser.
struct Request {
    QString command; // "read", "write", ..., "search", "log"
    QString answer;  // --help, --version: the text to print, and nothing else to do
    bool json = false;
    bool verbose = false;

    // The commands with scales.
    bool many = false;           // --scales: a list of scales
    QString scaleList;           // --scales LIST
    fleet::ScaleTarget scale;    // --net or --serial: the one scale
    std::optional<QString> only; // --only
    QString perGroupDir;         // --per-group DIR
    QString tableFile;           // write, compare, sync: FILE
    int parallel = 0;            // --jobs
    fleet::JobOptions job;       // codePage 0 without --codepage: the plan takes the window's
    Plan plan;                   // what every scale does; the tables come with the plan step

    // log
    QDateTime since; // invalid: the whole log

    // search
    QString localText; // --local ADDRESS as given
    Ipv4 local = 0;
    int port = 0;
    bool scalesCsv = false;
};

// Parse: false with *usage, the mistake in words that name the option or
// argument at fault, for a usage error (exit status 2).
bool parseCommandLine(const QStringList& arguments, Request* request, QString* usage);

// The JSON document of a run: the version, the command, the exit status and
// a summary per scale.
QJsonObject summaryJson(const QString& command, int exitStatus, const QJsonArray& scales);

// Report: the outcome of every scale on the console; returns the exit status.
int report(const std::vector<fleet::ScaleRun>& runs, const Request& request, int stoppedBy,
           const Console& console);

} // namespace velmora::cli
