// SPDX-License-Identifier: MIT
// Tests with the accessibility layer active, as a screen reader has it
// (tests that use it link Qt6::GuiPrivate).
//
// On the offscreen platform nobody listens to accessibility, so the views
// never ask the model anything on its behalf, and a model that is
// inconsistent while its signals run passes every test. With a ScreenReader
// alive the layer is active and every event a widget sends is answered the
// way an assistive client answers it: the object the event names (a cell of
// the grid for a selection or focus change) is asked for its name, value,
// description, state and position, a table for its selected cells, a table
// change for the rows it names. A view that reaches the model at a bad moment
// then reads freed or missing rows, which the sanitizers report.
#pragma once

#include <QAccessible>
#include <QGuiApplication>
#include <QtGlobal>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>

namespace velmora::test {

class ScreenReader {
public:
    ScreenReader() {
        s_events = 0;
        // A platform with a bridge that is already listening (xcb with the
        // accessibility bus up) keeps its own assistive clients.
        if (QAccessible::isActive())
            return;
        m_platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        s_previous = QAccessible::installUpdateHandler(&ScreenReader::handle);
        // The layer is active when the platform's accessibility says so, as
        // a bridge does when a client appears.
        if (m_platform)
            m_platform->setActive(true);
        QAccessible::setActive(true);
        m_installed = true;
    }
    ~ScreenReader() {
        if (!m_installed)
            return;
        QAccessible::installUpdateHandler(s_previous);
        if (m_platform)
            m_platform->setActive(false);
        QAccessible::setActive(false);
    }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // How many events it answered, so a test can tell that it listened.
    static int events() { return s_events; }

    // What a screen reader reads of one object; the text is thrown away, the
    // asking is the point.
    static void read(QAccessibleInterface* iface) {
        if (!iface || !iface->isValid())
            return;
        qsizetype sink = 0;
        for (QAccessible::Text t : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
            sink += iface->text(t).size();
        (void)iface->role();
        (void)iface->state();
        (void)iface->rect();
        if (QAccessibleValueInterface* value = iface->valueInterface())
            sink += value->currentValue().toString().size();
        if (QAccessibleTableCellInterface* cell = iface->tableCellInterface())
            sink += cell->rowIndex() + cell->columnIndex();
        volatile qsizetype keep = sink;
        (void)keep;
    }

private:
    static void handle(QAccessibleEvent* event) {
        ++s_events;
        QAccessibleInterface* iface = event->accessibleInterface();
        read(iface);
        if (!iface || !iface->isValid())
            return;
        if (QAccessibleTableInterface* table = iface->tableInterface()) {
            // What is selected, as after every selection change.
            const QList<QAccessibleInterface*> selected = table->selectedCells();
            for (int i = 0; i < std::min<int>(int(selected.size()), 8); ++i)
                read(selected[i]);
            if (event->type() == QAccessible::TableModelChanged) {
                // The first and last rows the change names, where they exist now.
                auto* change = static_cast<QAccessibleTableModelChangeEvent*>(event);
                const int rows = table->rowCount(), columns = std::min(table->columnCount(), 4);
                for (int row : {change->firstRow(), change->lastRow()})
                    for (int col = 0; row >= 0 && row < rows && col < columns; ++col)
                        read(table->cellAt(row, col));
            }
        }
    }

    QPlatformAccessibility* m_platform = nullptr;
    bool m_installed = false;
    static inline QAccessible::UpdateHandler s_previous = nullptr;
    static inline int s_events = 0;
};

} // namespace velmora::test
