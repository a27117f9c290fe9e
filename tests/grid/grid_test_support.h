// SPDX-License-Identifier: MIT
// Shared set-up of the grid widget tests: a shown, active grid filled the way
// the program fills it, and the points of its cells for real mouse events.
#pragma once

#include "widgets/cell_editors.h"
#include "widgets/header_ctrl_ex.h"
#include "widgets/list_ctrl_ex.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QTest>

#include <memory>

namespace gridtest {

// Qt's model tester over `table` for as long as the table lives: every change
// is checked for consistency while its signals run, failing the test.
inline void checkModel(velmora::GoodsTableModel* table) {
    new QAbstractItemModelTester(table, QAbstractItemModelTester::FailureReportingMode::QtTest, table);
}

// rows x cols, cell (r, c) = "r<r>c<c>"; every cell registered when `editable`.
// Its table is under the model tester from the start.
inline std::unique_ptr<CMFCListCtrlEx> makeGrid(int rows, int cols, bool editable = true,
                                                QSize size = {700, 300}) {
    auto grid = std::make_unique<CMFCListCtrlEx>();
    checkModel(grid->table());
    for (int c = 0; c < cols; ++c)
        grid->insertColumn(c, QStringLiteral("Col%1").arg(c), Qt::AlignLeft, 90);
    for (int r = 0; r < rows; ++r) {
        grid->insertItem(r, QStringLiteral("r%1c0").arg(r));
        for (int c = 0; c < cols; ++c) {
            grid->setItemText(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
            if (editable)
                grid->setCellEditable(r, c);
        }
    }
    grid->resize(size);
    grid->show();
    grid->activateWindow();
    if (!QTest::qWaitForWindowActive(grid.get()))
        qWarning("grid window did not become active");
    return grid;
}

inline QPoint cellCenter(const CMFCListCtrlEx& grid, int row, int col) {
    return grid.visualRect(grid.model()->index(row, col)).center();
}

inline void click(CMFCListCtrlEx& grid, int row, int col, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(grid.viewport(), button, mods, cellCenter(grid, row, col));
}

// The widget that holds the keyboard input of the open editor.
inline QWidget* editorInput() {
    return QApplication::focusWidget();
}

inline QString artifactPath(const QString& name) {
    QString dir = qEnvironmentVariable("VELMORA_ARTIFACTS");
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

} // namespace gridtest
