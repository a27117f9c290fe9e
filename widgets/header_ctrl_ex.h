// SPDX-License-Identifier: MIT
// The grid's column header: the platform's section look from Qt's style, the
// sort arrow of the current sort column, and titles that are vertically centred
// when they fit and drawn from the top with an ellipsis when they do not.
#pragma once

#include <QHash>
#include <QHeaderView>

class CHeaderCtrlEx : public QHeaderView {
    Q_OBJECT
public:
    explicit CHeaderCtrlEx(QWidget* parent = nullptr);

    // The grid turns it on when it is built; nothing turns it off.
    bool bShowSortArrow = true;

    // Sort state of a column: 0 none, 1 ascending, -1 descending. Only one
    // column carries a state at a time.
    int sortState(int col) const;
    int sortColumn() const { return m_sortColumn; }
    void setSortColumn(int col, bool ascending);
    void clearSortState();

    // Where the sort arrow goes in a section (empty when none is drawn), and
    // where the title's text goes; exposed for the drawing tests.
    QRect sortArrowRect(const QRect& section, bool pressed) const;
    QRect titleRect(int logicalIndex, const QRect& section) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    // The size a title needs, measured once per title text: the header asks
    // for every section's size each time a column comes or goes, and a read
    // builds its 20 columns afresh, so measuring the texts every time made
    // the columns the largest fixed cost of a read.
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    mutable QHash<QString, QSize> m_titleSizes; // for the current font and style
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    int m_pressed = -1;
    int m_hover = -1;
};
