#pragma once
// The goods table as the window uses it (control 1002). Until the grid widget
// of widgets/ is in the build, a plain table stands in with the same
// operations, so the window's code does not change when it arrives.

#include <QColor>
#include <QHeaderView>
#include <QTableWidget>

namespace velmora {

class GoodsGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit GoodsGrid(QWidget* parent = nullptr) : QTableWidget(parent) {
        horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        verticalHeader()->hide();
        setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked |
                        QAbstractItemView::EditKeyPressed);
    }

    int GetColumnCount() const { return columnCount(); }
    int InsertColumn(int column, const QString& title, int width) {
        insertColumn(column);
        setHorizontalHeaderItem(column, new QTableWidgetItem(title));
        setColumnWidth(column, width);
        return column;
    }
    int GetItemCount() const { return rowCount(); }
    int InsertItem(int row, const QString& text) {
        insertRow(row);
        SetItemText(row, 0, text);
        return row;
    }
    bool SetItemText(int row, int column, const QString& text) {
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
            return false;
        QTableWidgetItem* cell = item(row, column);
        if (!cell) {
            cell = new QTableWidgetItem;
            cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
            setItem(row, column, cell);
        }
        cell->setText(text);
        return true;
    }
    QString GetItemText(int row, int column) const {
        const QTableWidgetItem* cell = item(row, column);
        return cell ? cell->text() : QString();
    }
    void DeleteAllItems() { setRowCount(0); }
    void SetCellEditable(int row, int column) {
        SetItemText(row, column, GetItemText(row, column));
        if (QTableWidgetItem* cell = item(row, column))
            cell->setFlags(cell->flags() | Qt::ItemIsEditable);
    }
    // colour as 0x00BBGGRR
    void SetRowColor(int row, unsigned colour) {
        const QColor background(int(colour & 0xFF), int(colour >> 8 & 0xFF), int(colour >> 16 & 0xFF));
        for (int c = 0; c < columnCount(); ++c) {
            SetItemText(row, c, GetItemText(row, c));
            if (QTableWidgetItem* cell = item(row, c))
                cell->setBackground(background);
        }
    }
    unsigned GetRowColor(int row) const {
        const QTableWidgetItem* cell = item(row, 0);
        if (!cell || cell->background().style() == Qt::NoBrush)
            return 0xFFFFFF;
        const QColor c = cell->background().color();
        return unsigned(c.red()) | unsigned(c.green()) << 8 | unsigned(c.blue()) << 16;
    }

signals:
    // The user changed a cell through its editor.
    void CellChanged(int row, int column);

protected:
    void commitData(QWidget* editor) override {
        QTableWidget::commitData(editor);
        emit CellChanged(currentRow(), currentColumn());
    }
};

} // namespace velmora
