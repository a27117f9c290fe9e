// SPDX-License-Identifier: MIT
#include "widgets/cell_editors.h"

#include "widgets/goods_table_model.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <limits>
#include <utility>

namespace velmora {

// Runs the in-place editors of a grid: a shared life cycle first, then text fields, combo boxes
// and a calendar built on it. A cell's text enters through load, which hands it to the class's own
// loadText; keys and picks then reach an event filter, key handler or signal that calls end, and
// end reports one outcome to the host. The host can read editorText for the text to write. The
// text editors keep both the given text and the widget's read-back of it, and compare the two to
// tell an untouched edit. Escape is claimed from window shortcuts in each of them.
void GridEditor::load(const QString& text, const QString& list) {
    // Flag read and set in one step, so loadText runs at most once; CComboBoxExt relies on this to
    // connect its pick signals a single time.
    if (std::exchange(m_loaded, true))
        return;
    loadText(text, list);
}

void GridEditor::opened() {
    widget()->raise();
}

void GridEditor::end(End how) {
    if (m_ended)
        return;
    // Marked before the host is told: closing the editor can hide it or take its focus, and an end
    // that arrives from within editorEnded has to find m_ended set.
    markEnded(how);
    m_host->editorEnded(*this, how);
}

void GridEditor::preTranslateKey(QEvent* e) {
    // The ShortcutOverride that Qt sends ahead of a press is not passed on, only the press.
    if (e->type() == QEvent::KeyPress)
        m_host->editorKeyPressed(static_cast<QKeyEvent*>(e));
}

} // namespace velmora

namespace {

// Takes both event types because the filters ask about overrides as well as presses. The type is
// tested before the cast, which would be wrong for other events.
bool isKey(QEvent* e, int key) {
    return (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) &&
           static_cast<QKeyEvent*>(e)->key() == key;
}

bool isEnter(QEvent* e) {
    // Key_Return is the main key, Key_Enter the one on the keypad.
    return isKey(e, Qt::Key_Return) || isKey(e, Qt::Key_Enter);
}

// Multi-line editors are three rows high at least.
QRect tallArea(const QRect& cellArea, int rowHeight) {
    QRect r = cellArea;
    // With rows 20 high, a cell of 20 becomes 60 and one of 90 stays 90. The extra height reaches
    // down over the rows below.
    r.setHeight(std::max(r.height(), 3 * rowHeight));
    return r;
}

} // namespace

// ---------------------------------------------------------------- CEditEx

CEditEx::CEditEx(velmora::EditorHost* host, bool multiLine, QWidget* parent)
    : QWidget(parent), GridEditor(host), m_multiLine(multiLine) {
    QWidget* field;
    if (multiLine) {
        // Parented to the wrapper, which thereby owns it. Only one of m_line and m_multi is ever
        // set, and m_multiLine says which.
        m_multi = new QPlainTextEdit(this);
        m_multi->setTabChangesFocus(true);
        m_multi->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        field = m_multi;
    } else {
        m_line = new QLineEdit(this);
        // A cell may hold far more than a line edit's default 32,767 characters.
        m_line->setMaxLength(std::numeric_limits<int>::max());
        m_line->setFrame(true);
        field = m_line;
    }
    // Keys arrive at the inner field, not at the wrapper, so the wrapper has to watch them from
    // outside.
    field->installEventFilter(this);
    setFocusProxy(field);
    setFocusPolicy(Qt::StrongFocus);
}

QWidget* CEditEx::field() const {
    return m_multiLine ? static_cast<QWidget*>(m_multi) : static_cast<QWidget*>(m_line);
}

void CEditEx::place(const QRect& cellArea, int rowHeight, const QWidget*) {
    // The area comes in viewport coordinates while setGeometry takes the parent's, so the parent
    // must share the viewport's origin.
    setGeometry(m_multiLine ? tallArea(cellArea, rowHeight) : cellArea);
}

void CEditEx::loadText(const QString& text, const QString&) {
    m_original = text;
    if (m_multiLine) {
        m_multi->setPlainText(text);
        m_multi->selectAll();
        m_multi->ensureCursorVisible();
        // Read back rather than copied from text, as the widget may normalise line ends; this is
        // what "unchanged" is measured against.
        m_loaded = m_multi->toPlainText();
    } else {
        m_line->setText(text);
        m_line->selectAll();
        m_loaded = m_line->text();
    }
}

QString CEditEx::editorText() const {
    const QString now = m_multiLine ? m_multi->toPlainText() : m_line->text();
    // For "a", CR LF, "b" the widget returns "a", LF, "b". Left alone, the CR LF form goes back;
    // once edited, the widget's form does. Typing something and removing it again counts as
    // unchanged.
    return now == m_loaded ? m_original : now;
}

void CEditEx::resizeEvent(QResizeEvent*) {
    // No layout manages the field, so it follows the wrapper's size here.
    field()->setGeometry(rect());
}

bool CEditEx::eventFilter(QObject* watched, QEvent* e) {
    if (watched != field())
        return QWidget::eventFilter(watched, e);
    // Accepting the override makes Qt deliver the key as an ordinary press, which then comes
    // through this filter again and is handled below.
    if (e->type() == QEvent::ShortcutOverride &&
        (isKey(e, Qt::Key_Escape) || isEnter(e) || isKey(e, Qt::Key_Tab) || isKey(e, Qt::Key_Backtab))) {
        e->accept(); // these keys belong to the editor, not to window shortcuts
        return false;
    }
    if (e->type() != QEvent::KeyPress)
        return false;
    // Ahead of all handling, so the host also sees the keys that end the edit.
    preTranslateKey(e);
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Escape) {
        end(End::Cancel);
        return true;
    }
    // Enter and Tab are left to QPlainTextEdit from here on.
    if (m_multiLine)
        return false;
    if (isEnter(e)) {
        // As in a spreadsheet: the text is written and the cell below becomes current.
        end(End::Below);
        return true;
    }
    const bool tab = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
    // Shift+Tab usually arrives as Key_Backtab, but Key_Tab with Shift held counts the same. With
    // Ctrl or Alt neither direction applies.
    const bool backtab = key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && !tab);
    if ((tab || backtab) && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        end(tab ? End::Next : End::Previous);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- CRichEditCtrlEx

CRichEditCtrlEx::CRichEditCtrlEx(velmora::EditorHost* host, QWidget* parent)
    : QTextEdit(parent), GridEditor(host) {
    // Pasted text loses its formatting on the way in, in keeping with editorText, which returns
    // plain text.
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void CRichEditCtrlEx::place(const QRect& cellArea, int rowHeight, const QWidget*) {
    setGeometry(tallArea(cellArea, rowHeight));
}

void CRichEditCtrlEx::loadText(const QString& text, const QString&) {
    m_original = text;
    setPlainText(text);
    m_loaded = toPlainText();
    // Nothing is selected, unlike in CEditEx, so a first keystroke inserts instead of replacing
    // the text.
    moveCursor(QTextCursor::Start);
}

QString CRichEditCtrlEx::editorText() const {
    const QString now = toPlainText();
    return now == m_loaded ? m_original : now;
}

bool CRichEditCtrlEx::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride && isKey(e, Qt::Key_Escape)) {
        e->accept();
        return true;
    }
    return QTextEdit::event(e);
}

void CRichEditCtrlEx::keyPressEvent(QKeyEvent* e) {
    preTranslateKey(e);
    if (e->key() == Qt::Key_Escape) {
        end(End::Cancel);
        return;
    }
    QTextEdit::keyPressEvent(e);
}

// ---------------------------------------------------------------- CComboBoxExt

CComboBoxExt::CComboBoxExt(velmora::EditorHost* host, bool editable, bool dropDown, QWidget* parent)
    : QComboBox(parent), GridEditor(host), m_dropDown(dropDown) {
    setEditable(editable);
    // Otherwise Enter in an editable box would add the typed text to the list.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(12);
    // Keys may go to the box, its open list or its line edit, so all three are watched. lineEdit()
    // is null when the box is not editable.
    installEventFilter(this);
    view()->installEventFilter(this);
    if (lineEdit()) {
        lineEdit()->setMaxLength(std::numeric_limits<int>::max());
        lineEdit()->installEventFilter(this);
    }
}

QStringList CComboBoxExt::splitList(const QString& list) {
    return list.split(u'$', Qt::KeepEmptyParts);
}

void CComboBoxExt::place(const QRect& cellArea, int, const QWidget*) {
    QRect r = cellArea;
    // A cell 18 high gets a box of 21, one of 30 keeps 30.
    r.setHeight(std::max(cellArea.height(), 14 + 7));
    setGeometry(r);
}

void CComboBoxExt::loadText(const QString& text, const QString& list) {
    clear();
    addItems(splitList(list));
    // The first item that begins with the cell text, ignoring case; else the
    // text itself as an extra last item.
    int found = -1;
    // The text "ap" with the items "Pear" and "Apple" picks index 1.
    for (int i = 0; i < count(); ++i)
        if (itemText(i).startsWith(text, Qt::CaseInsensitive)) {
            found = i;
            break;
        }
    if (found < 0) {
        addItem(text);
        found = count() - 1;
    }
    setCurrentIndex(found);
    if (isEditable())
        setEditText(itemText(found));
    // Every change of the chosen item is written at once.
    m_pickConnections[0] = connect(this, &QComboBox::currentIndexChanged, this, [this] { end(End::Commit); });
    // Both connections come after the starting item is set, since addItems and setCurrentIndex
    // emit currentIndexChanged and would end the edit at once. activated covers picking the item
    // that is already current, which changes no index.
    m_pickConnections[1] = connect(this, &QComboBox::activated, this, [this] { end(End::Commit); });
}

void CComboBoxExt::opened() {
    GridEditor::opened();
    if (m_dropDown)
        showPopup();
}

QString CComboBoxExt::editorText() const {
    return currentText();
}

void CComboBoxExt::hideEvent(QHideEvent* e) {
    // Cut before hidePopup, so that closing the list cannot count as a pick.
    for (QMetaObject::Connection& c : m_pickConnections)
        disconnect(c);
    hidePopup();
    QComboBox::hideEvent(e);
}

bool CComboBoxExt::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride && (isKey(e, Qt::Key_Escape) || isEnter(e))) {
        e->accept();
        return false;
    }
    if (e->type() != QEvent::KeyPress)
        return QComboBox::eventFilter(watched, e);
    preTranslateKey(e);
    if (isKey(e, Qt::Key_Escape)) {
        end(End::Cancel);
        return true;
    }
    // Enter in the open list stays with the list, whose choice comes back as activated; committing
    // here would write the item current before the pick.
    if (isEnter(e) && watched != view()) {
        end(End::Commit);
        return true;
    }
    return QComboBox::eventFilter(watched, e);
}

// ---------------------------------------------------------------- CComboBoxMCExt

CComboBoxMCExt::CComboBoxMCExt(velmora::EditorHost* host, QWidget* parent)
    : CComboBoxExt(host, false, true, parent) {}

// "A1", tab, "Bolt" gives "A1", and so does "A1|Bolt". A tab wins over an earlier bar: "A|1", tab,
// "Bolt" gives "A|1".
QString CComboBoxMCExt::firstColumn(const QString& item) {
    qsizetype cut = item.indexOf(u'\t');
    if (cut < 0)
        cut = item.indexOf(u'|');
    return cut > 0 ? item.left(cut) : item;
}

QString CComboBoxMCExt::editorText() const {
    // The inherited loadText finds the item by its beginning, so a cell holding "A1" selects "A1",
    // tab, "Bolt", and "A1" goes back.
    return firstColumn(currentText());
}

// ---------------------------------------------------------------- CMonthCalCtrlEx

CMonthCalCtrlEx::CMonthCalCtrlEx(velmora::EditorHost* host, QWidget* parent)
    : QCalendarWidget(parent), GridEditor(host) {
    setFocusPolicy(Qt::StrongFocus);
    setGridVisible(false);
    installEventFilter(this);
    // The calendar's keys go to its inner widgets, so each one present now is watched too.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    connect(this, &QCalendarWidget::clicked, this, [this] { end(End::Commit); });
    connect(this, &QCalendarWidget::activated, this, [this] { end(End::Commit); });
}

void CMonthCalCtrlEx::loadText(const QString& text, const QString&) {
    const QDateTime when = velmora::parseCellDate(text);
    // An unreadable text leaves the calendar's own starting date. A time in the text is dropped.
    if (when.isValid())
        setSelectedDate(when.date());
}

void CMonthCalCtrlEx::place(const QRect& cellArea, int, const QWidget* viewport) {
    // Below the cell, right edges aligned; above it when there is no room
    // below, and never outside the grid.
    QWidget* host = parentWidget();
    // bottomRight is the last pixel inside the cell, hence the added 1. With the cell ending at x
    // 499, below.x() is 500 and the calendar spans 230 to 499.
    const QPoint below = viewport->mapTo(host, cellArea.bottomRight() + QPoint(1, 1));
    QRect r(below.x() - 270, below.y(), 270, 160);
    if (host) {
        // QRect::bottom is inclusive: in a host 300 high the last visible row is 299, so 300 is
        // already outside.
        if (r.bottom() >= host->height())
            r.moveBottom(viewport->mapTo(host, cellArea.topRight()).y() - 1);
        // Clamped last, so in a host smaller than the calendar its top left corner stays visible.
        r.moveLeft(std::max(0, r.left()));
        r.moveTop(std::max(0, r.top()));
    }
    setGeometry(r);
}

QString CMonthCalCtrlEx::editorText() const {
    const QDate d = selectedDate();
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("Invalid DateTime");
}

bool CMonthCalCtrlEx::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride && isKey(e, Qt::Key_Escape)) {
        e->accept();
        return false;
    }
    if (e->type() == QEvent::KeyPress) {
        preTranslateKey(e);
        // Enter is not handled here; the calendar answers it with activated.
        if (isKey(e, Qt::Key_Escape)) {
            end(End::Cancel);
            return true;
        }
    }
    return QCalendarWidget::eventFilter(watched, e);
}
