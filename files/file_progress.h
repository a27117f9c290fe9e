// SPDX-License-Identifier: MIT
// How a long import or export says how far it is, and learns that it is to
// stop. The files/ code calls it from its outer loop, every few hundred rows,
// and around the one step that says nothing while it runs (a whole workbook
// loaded or saved). It knows no widget: the window shows the progress, and
// velmora-cli and the tests pass none.
#pragma once

#include <functional>

namespace velmora::files {

class FileProgress {
public:
    virtual ~FileProgress() = default;
    // The share of the work done, 0 to 1. False when the work is to stop:
    // the import then fills nothing more and reports Cancelled, the export
    // writes nothing and leaves the old file as it was.
    virtual bool advance(double done) = 0;
    // Runs a step that reports nothing while it runs and touches only the
    // workbook it loads or saves. The default runs it here and now; a window
    // may run it beside its event loop, so it keeps painting.
    virtual void runStep(const std::function<void()>& step) { step(); }
};

// Rows between two reports.
inline constexpr int kProgressRows = 256;

} // namespace velmora::files
