// SPDX-License-Identifier: MIT
// The goods table behind the grid: columns, rows of cell texts, the per-cell
// editor records, the row colours and the per-column sort kinds.
//
// The table can live without a view: the import fills a fresh table off-screen
// and hands it to the grid in one step (CMFCListCtrlEx::swapTable) once the
// file was read, so an unreadable file never destroys what is on screen.
//
// Operations (the same names on the table and on the grid, which forwards):
//   insertColumn(col, title, alignment, width)  adds a column, returns its index
//   deleteColumn(col)                           removes a column
//   columnCount()                               number of columns
//   columnTitle(col)                            a column's title
//   insertItem(row, text)                       inserts a row (text in column 0), returns its index
//   setItemText(row, col, text)                 sets one cell
//   itemText(row, col)                          a cell's text; empty for a missing row or column
//   itemCount()                                 number of rows
//   deleteItem(row)                             removes a row with its records and colour
//   deleteAllItems()                            removes every row (columns and sort kinds stay)
//   setCellEditable(row, col)                   registers the cell for the single-line text editor
//   insertEditableItem(row, texts, count)       inserts a row of texts, each cell as setCellEditable
//   setRowColor(row, colour)                    gives the row a background colour (0x00BBGGRR)
// Operations on a row or column that does not exist change nothing and return
// false, -1 or an empty text.
//
// Undo: while the grid notes a user's action (beginNoting .. endNoting), every
// change of the table is written into a TableEdit, the main window's answers
// to cellChanged included (a row turning white, a new blank row), so Revert
// takes the whole action back and Reapply makes it again. A change the
// history cannot follow (columns, a reset, rows inserted, removed or
// reordered outside a noted action) emits historyInvalidated.
//
// Rows in one step: rows inserted among those that views do not know of yet
// (at first: rows appended at the end) go into the table at once, so every
// table operation sees them, but views learn of them together, in one
// beginInsertRows/endInsertRows, on a 100 ms beat (or when something needs
// them shown: a row colour, a new order, a cell window, announceRows()), or as
// soon as anyone asks the model's Qt interface how many rows there are (a
// view that lays itself out or paints, accessibility, an index() of such a
// row). During a read nothing asks, so the rows wait for the beat. A read
// from the scale adds one row per round trip; each announced on its own made
// the view lay itself out and paint again every time, which cost more than
// the exchange. Nobody calling the table needs to know: indexes are the same
// for the table and its views, since the rows views do not know of yet are
// always the last ones.
//
// Layout: every row is one heap object holding its cells (32 bytes each: the
// text, kept in the cell itself up to 14 UTF-16 units and as a shared QString
// beyond, the editor kind and the check bits), its colour and, rarely, the
// extra fields of non-text records. The table keeps a vector of row pointers,
// so inserting or deleting a row moves pointers only, and a row's records and
// colour travel with it through inserts, deletes and sorting without any
// bookkeeping.
#pragma once

#include <QAbstractTableModel>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

// A colour as the scale program stores it: 0x00BBGGRR.
using ColorRef = quint32;

// One registered cell: which in-place editor a click opens.
struct SEditCtrl {
    enum Kind {
        Text = 0,
        MultiLineText = 1,
        DropDown = 2,
        DropList = 3,
        MultiColumnList = 4,
        Window = 5,
        Date = 6,
        RichText = 7,
        Check = 8,
    };
    int nRow = 0;
    int nCol = 0;
    int nLastCol = 0;  // > nCol: the editor reaches to the right edge of this column
    QString strList;   // list editors: items separated by "$"
    int bChecked = 0;  // check cells
    int bDisabled = 0; // check cells: a click does not toggle, drawn greyed
    int nType = Text;
    QWidget* pCtrl = nullptr; // Window cells: a child window kept over the cell, owned by the table
};

// A row's colours as the drawing code asks for them.
struct SColoredRow {
    int nRow = 0;
    ColorRef crText = 0;
    ColorRef crBk = 0;
};

// A column's sort kind.
struct SColumnTypes {
    enum Kind { SortText = 0, SortInteger = 1, SortReal = 2, SortDate = 3, SortTextReversed = 4 };
    int nType = SortText;
    int nCol = 0;
};

namespace velmora {

// The colour of a goods or variables table's blank row, the red row at the
// bottom into which a new record is typed. A row of this colour is not data:
// a sort leaves it last.
inline constexpr ColorRef kBlankRowColour = 0x6464F0;

QColor colorFromRef(ColorRef ref);

// The platform's locale-aware text-to-date reading, shared by sorting and the
// calendar editor: ISO and slash forms with optional time, then the locale's.
QDateTime parseCellDate(const QString& text);

// Comparison of two cell texts by sort kind: -1, 0 or 1.
int compareCellTexts(QStringView a, QStringView b, int sortKind);

class GoodsTableModel;

// The changes one action of the user made to a table, as the table noted
// them, oldest first. Owned by the grid's undo history.
class TableEdit {
public:
    TableEdit();
    ~TableEdit();
    TableEdit(const TableEdit&) = delete;
    TableEdit& operator=(const TableEdit&) = delete;

    bool isEmpty() const { return m_steps.empty(); }
    // The cells whose texts it changed (x column, y row), oldest first.
    QList<QPoint> changedCells() const;

private:
    friend class GoodsTableModel;
    struct Step;
    std::vector<Step> m_steps;
};

class GoodsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GoodsTableModel(QObject* parent = nullptr);
    ~GoodsTableModel() override;

    // --- the table operations ---
    int insertColumn(int col, const QString& title, Qt::Alignment alignment = Qt::AlignLeft, int width = 100);
    bool deleteColumn(int col);
    int columnCount() const { return int(m_columns.size()); }
    QString columnTitle(int col) const;
    int columnWidth(int col) const;
    Qt::Alignment columnAlignment(int col) const;
    void setColumnWidth(int col, int width);

    int insertItem(int row, const QString& text);
    // A row inserted at `row` whose first `count` cells (at most
    // columnCount()) hold `texts`, each registered for the text editor: a
    // record as a read brings it, in one step.
    int insertEditableItem(int row, const QStringView* texts, int count);
    // Tells views of every row now (rows inserted since the last beat).
    void announceRows();
    // The rows views know of; itemCount() less the rows still to announce.
    int announcedRowCount() const { return m_announced; }
    // How long rows wait to be announced together.
    static constexpr int kAnnounceMs = 100;
    bool setItemText(int row, int col, const QString& text);
    QString itemText(int row, int col) const;
    int itemCount() const { return int(m_rows.size()); }
    bool deleteItem(int row);
    bool deleteAllItems();

    bool setCellEditable(int row, int col);
    bool setRowColor(int row, ColorRef background);

    // --- records ---
    // Replaces the cell's record (destroying the old record's window) with `rec`
    // (nRow and nCol name the cell). A Window record's pCtrl becomes the table's.
    bool setCellRecord(const SEditCtrl& rec);
    bool findCellRecord(int row, int col, SEditCtrl* out = nullptr) const;
    // The cell's editor kind, -1 without a record. Cheap: used for every painted cell.
    int cellKind(int row, int col) const;
    bool removeCellRecord(int row, int col);
    // Check cells: flips bChecked unless the cell is disabled; false when nothing changed.
    bool toggleCheck(int row, int col, bool* checkedNow = nullptr);
    bool isChecked(int row, int col) const;
    bool isCheckDisabled(int row, int col) const;

    bool rowColor(int row, SColoredRow* out) const;

    void setColumnSortType(int col, int sortKind);
    // The sort kind of a column: its SColumnTypes record; without one the rule
    // of widgets/cell_sort_key.h: SortReal when every non-empty cell is a
    // number, SortDate when every one is a date, else SortText.
    int sortKindForColumn(int col) const;
    // Rows compared by a column as an ascending sort orders them: -1, 0 or 1.
    // Empty cells come after every other.
    int compareRows(int row1, int row2, int col) const;
    // Stable sort by a column. Empty cells go last in either direction, and
    // rows of the blank row's colour after them.
    void sortByColumn(int col, Qt::SortOrder order);
    bool isBlankRow(int row) const;

    // --- undo ---
    // Notes every change into `edit` until endNoting; false from endNoting
    // when something happened meanwhile that the edit cannot take back.
    void beginNoting(TableEdit* edit);
    bool endNoting();
    void revertEdit(TableEdit& edit);
    void reapplyEdit(TableEdit& edit);

    // --- Qt model interface (views, accessibility) ---
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Without a parent the table operation columnCount() above answers, the same count.
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Direct access for the painter and the tool tips: the cell's text as it
    // is stored, empty for a missing cell. Valid until the cell changes.
    QStringView cellText(int row, int col) const;

    // Tooltips and the hover text show at most this many characters of a cell.
    static constexpr int kTipChars = 79;

signals:
    // A Window record's widget was set or removed: the view places it over the cell.
    void cellWindowChanged(int row, int col, QWidget* window);
    void historyInvalidated();

private:
    friend class TableEdit;
    // A cell in 32 bytes. Most goods fields are short (codes, prices, small
    // numbers), and a QString of two characters would cost a heap block of 32
    // bytes on top of the cell, so a text of up to kInlineUnits UTF-16 units
    // is kept in the cell itself; a longer one is a QString in the same bytes,
    // shared with whoever handed it in (the import's shared strings stay
    // shared).
    class Cell {
    public:
        static constexpr int kInlineUnits = 14;

        Cell() : checked(0), disabled(0) {}
        Cell(Cell&& other) noexcept : kind(other.kind), checked(other.checked), disabled(other.disabled) {
            takeText(other);
        }
        Cell& operator=(Cell&& other) noexcept {
            if (this != &other) {
                dropHeap();
                takeText(other);
                kind = other.kind;
                checked = other.checked;
                disabled = other.disabled;
            }
            return *this;
        }
        Cell(const Cell&) = delete;
        Cell& operator=(const Cell&) = delete;
        ~Cell() { dropHeap(); }

        // Valid until the cell's text changes or the cell goes.
        QStringView text() const {
            return onHeap() ? QStringView(heap()) : QStringView(units(), qsizetype(m_length));
        }
        QString textString() const {
            if (onHeap())
                return heap();
            return m_length ? QString(reinterpret_cast<const QChar*>(units()), qsizetype(m_length))
                            : QString();
        }
        void setText(const QString& text);
        // Into a cell without a text yet.
        void setFreshText(QStringView text);

    private:
        static constexpr quint8 kOnHeap = 0xFF;
        bool onHeap() const { return m_length == kOnHeap; }
        QString& heap() { return *std::launder(reinterpret_cast<QString*>(m_store)); }
        const QString& heap() const { return *std::launder(reinterpret_cast<const QString*>(m_store)); }
        const char16_t* units() const { return reinterpret_cast<const char16_t*>(m_store); }
        void dropHeap() {
            if (onHeap())
                heap().~QString();
            m_length = 0;
        }
        // Moves `other`'s text here (this cell holds none) and leaves `other` empty.
        void takeText(Cell& other) {
            if (other.onHeap()) {
                new (m_store) QString(std::move(other.heap()));
                other.dropHeap();
                m_length = kOnHeap;
            } else {
                std::memcpy(m_store, other.m_store, sizeof(char16_t) * other.m_length);
                m_length = other.m_length;
                other.m_length = 0;
            }
        }

        static_assert(sizeof(QString) <= sizeof(char16_t) * kInlineUnits);
        alignas(QString) unsigned char m_store[sizeof(char16_t) * kInlineUnits];
        quint8 m_length = 0; // inline units, or kOnHeap

    public:
        qint8 kind = -1; // -1: no record
        quint8 checked : 1;
        quint8 disabled : 1;
    };
    struct CellExtra {
        int col = 0;
        int lastCol = 0;
        QString list;
        QPointer<QWidget> window;
    };
    struct Row {
        std::vector<Cell> cells;
        std::unique_ptr<std::vector<CellExtra>> extras; // only for records with more than a kind
        ColorRef textColour = 0;
        ColorRef backColour = 0;
        bool colored = false;
    };
    struct Column {
        QString title;
        Qt::Alignment alignment = Qt::AlignLeft;
        int width = 100;
    };

    struct CellBits {
        qint8 kind = -1;
        bool checked = false;
        bool disabled = false;
    };
    struct Colour {
        bool colored = false;
        ColorRef textColour = 0;
        ColorRef backColour = 0;
    };

    Cell* cellAt(int row, int col);
    const Cell* cellAt(int row, int col) const;
    CellExtra* extraAt(int row, int col) const;
    static CellExtra* extraAt(const Row& row, int col);
    void dropExtra(Row& row, int col);
    static void destroyRowWindows(Row& row);
    // The rows take the places newRowOf gives them (old row i goes to newRowOf[i]).
    void applyOrder(const std::vector<int>& newRowOf);
    // A new row, as an operation: noted, or the end of what edits can take back.
    int placeNewRow(int row, std::unique_ptr<Row> fresh);
    void putRow(int row, std::unique_ptr<Row> fresh);
    std::unique_ptr<Row> takeRow(int row);
    void putText(int row, int col, const QString& text);
    void putColour(int row, const Colour& colour);
    void putBits(int row, int col, const CellBits& bits);
    CellBits bitsOf(const Cell& c) const;
    Colour colourOf(const Row& r) const;
    // A change of structure: noted edits can no longer be taken back over it
    // unless it is being noted itself.
    void structureChanged(bool noted);
    bool noting() const { return m_noting && !m_replaying; }

    bool isAnnounced(int row) const { return row < m_announced; }
    // Inside a begin/end pair of model signals: rows are not announced then.
    struct Bracket {
        explicit Bracket(const GoodsTableModel& m) : model(m) { ++model.m_bracket; }
        ~Bracket() { --model.m_bracket; }
        const GoodsTableModel& model;
    };

    std::vector<Column> m_columns;
    std::vector<std::unique_ptr<Row>> m_rows;
    int m_announced = 0;
    mutable int m_bracket = 0;
    QTimer m_announceBeat;
    std::vector<SColumnTypes> m_columnTypes;
    TableEdit* m_noting = nullptr;
    bool m_notingBroken = false;
    bool m_replaying = false;
};

} // namespace velmora
