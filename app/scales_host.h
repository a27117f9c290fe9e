// SPDX-License-Identifier: MIT
#pragma once
// The main window as the Scales window sees it.

#include "fleet/fleet_table.h"
#include "link/scale_search.h"
#include "protocol/table_kind.h"

#include <QList>
#include <QString>

class QWidget;

namespace velmora {

class StringTable;
struct WindowServices;

// What the Scales window and its parts need of the main window, and no more:
// its strings, system calls and questions, what its Search found and its
// port, and its goods table, which an action sends, compares or replaces.
// `CVelmoraDlg` implements it.
class ScalesHost {
public:
    // The window the Scales window stands beside (its parent).
    virtual QWidget* hostWindow() = 0;
    virtual const StringTable& strings() const = 0;
    virtual const WindowServices& services() const = 0;
    // A question with Yes and No; true for Yes.
    virtual bool askYesNo(const QString& question) = 0;
    // The scales the main window's Search found.
    virtual const QList<Ipv4>& foundScaleList() const = 0;
    // The TCP port the main window's port field names; 55555 when it names
    // none.
    virtual int scalePort() const = 0;
    // The 8-bit code page of the window's language.
    virtual int languageCodePage() const = 0;

    // True while the main window runs a transfer of its own.
    virtual bool transferRunning() const = 0;
    // True when the table holds changes the scale has not taken.
    virtual bool hasUnwrittenChanges() const = 0;
    // The kind of table the main window's transfers work on.
    virtual TableKind tableKind() = 0;
    // Ends an edit in the table, so the table as sent holds it.
    virtual void commitEdit() = 0;
    // The goods table as it is now, the blank row included.
    virtual fleet::FleetTable fleetTable() const = 0;
    // While an action sends or compares the table, it holds still exactly as
    // during a transfer of the main window.
    virtual void holdTableForScales(bool held) = 0;
    // A table read from a scale replaces the main window's.
    virtual void takeTableFromScale(const fleet::FleetTable& table) = 0;

protected:
    ~ScalesHost() = default;
};

} // namespace velmora
