// SPDX-License-Identifier: MIT
#include "widgets/cell_editors.h"

#include "widgets/goods_table_model.h"
#include "widgets/list_ctrl_ex.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>

#include <limits>

namespace velmora {

void GridEditor::closeEditor() {
    if (m_closed)
        return;
    m_closed = true;
    const int row = m_grid->editRow();
    const int col = m_grid->editCol();
    const QString text = editorText();
    bool changed = false;
    // The text and what the main window does on hearing of it (a row turning
    // white, a new blank row) are one step of the undo history.
    m_grid->beginUndoStep(QCoreApplication::translate("CMFCListCtrlEx", "Edit"));
    if (m_commit && text != m_grid->itemText(row, col)) {
        changed = m_grid->setItemText(row, col, text);
    }
    m_commit = false;
    if (givesFocusBack())
        m_grid->setFocus(Qt::OtherFocusReason);
    beforeHide();
    widget()->hide();
    m_grid->endEditing(this);
    if (changed)
        emit m_grid->cellChanged(row, col);
    m_grid->endUndoStep();
}

void GridEditor::cancelEditor() {
    m_commit = false;
    closeEditor();
}

bool GridEditor::preTranslateKey(QEvent* e) {
    if (e->type() == QEvent::KeyPress)
        m_grid->preTranslateKey(static_cast<QKeyEvent*>(e));
    return false; // the key goes on to the editor as well
}

} // namespace velmora

namespace {

bool isKey(QEvent* e, int key) {
    return (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) &&
           static_cast<QKeyEvent*>(e)->key() == key;
}

bool isEnter(QEvent* e) {
    return isKey(e, Qt::Key_Return) || isKey(e, Qt::Key_Enter);
}

} // namespace

// ---------------------------------------------------------------- CEditEx

CEditEx::CEditEx(CMFCListCtrlEx* grid, bool multiLine, QWidget* parent)
    : QWidget(parent), GridEditor(grid), m_multiLine(multiLine) {
    QWidget* field;
    if (multiLine) {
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
    field->installEventFilter(this);
    setFocusProxy(field);
    setFocusPolicy(Qt::StrongFocus);
}

QWidget* CEditEx::field() const {
    return m_multiLine ? static_cast<QWidget*>(m_multi) : static_cast<QWidget*>(m_line);
}

void CEditEx::open(const QRect& rect, const QString& text) {
    m_original = text;
    setFont(m_grid->font());
    setGeometry(rect);
    if (m_multiLine) {
        m_multi->setPlainText(text);
        m_multi->selectAll();
        m_multi->ensureCursorVisible();
        m_loaded = m_multi->toPlainText();
    } else {
        m_line->setText(text);
        m_line->selectAll();
        m_loaded = m_line->text();
    }
    show();
    raise();
    field()->setFocus(Qt::OtherFocusReason);
}

QString CEditEx::editorText() const {
    const QString now = m_multiLine ? m_multi->toPlainText() : m_line->text();
    return now == m_loaded ? m_original : now;
}

void CEditEx::resizeEvent(QResizeEvent*) {
    field()->setGeometry(rect());
}

bool CEditEx::eventFilter(QObject* watched, QEvent* e) {
    if (watched != field())
        return QWidget::eventFilter(watched, e);
    if (e->type() == QEvent::ShortcutOverride &&
        (isKey(e, Qt::Key_Escape) || isEnter(e) || isKey(e, Qt::Key_Tab) || isKey(e, Qt::Key_Backtab))) {
        e->accept(); // these keys belong to the editor, not to window shortcuts
        return false;
    }
    if (e->type() != QEvent::KeyPress)
        return false;
    preTranslateKey(e);
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Escape) {
        m_commit = false; // before the focus moves: the focus loss must not write
        m_grid->setFocus(Qt::OtherFocusReason);
        cancelEditor();
        return true;
    }
    if (m_multiLine)
        return false;
    if (isEnter(e)) {
        // As in a spreadsheet: the text is written and the cell below becomes current.
        m_grid->setFocus(Qt::OtherFocusReason);
        closeEditor();
        m_grid->moveBelowEditedCell();
        return true;
    }
    const bool tab = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
    const bool backtab = key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && !tab);
    if ((tab || backtab) && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        closeEditor();
        if (tab)
            m_grid->editNextCell();
        else
            m_grid->editPreviousCell();
        if (!m_grid->isEditing())
            m_grid->setFocus(Qt::TabFocusReason);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- CRichEditCtrlEx

CRichEditCtrlEx::CRichEditCtrlEx(CMFCListCtrlEx* grid, QWidget* parent)
    : QTextEdit(parent), GridEditor(grid) {
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void CRichEditCtrlEx::open(const QRect& rect, const QString& text) {
    m_original = text;
    setFont(m_grid->font());
    setGeometry(rect);
    setPlainText(text);
    m_loaded = toPlainText();
    moveCursor(QTextCursor::Start);
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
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
        m_commit = false; // before the focus moves: the focus loss must not write
        m_grid->setFocus(Qt::OtherFocusReason);
        cancelEditor();
        return;
    }
    QTextEdit::keyPressEvent(e);
}

// ---------------------------------------------------------------- CComboBoxExt

CComboBoxExt::CComboBoxExt(CMFCListCtrlEx* grid, bool editable, QWidget* parent)
    : QComboBox(parent), GridEditor(grid) {
    setEditable(editable);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(12);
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

void CComboBoxExt::open(const QRect& rect, const QString& text, const QString& list, bool dropDown) {
    setFont(m_grid->font());
    clear();
    addItems(splitList(list));
    // The first item that begins with the cell text, ignoring case; else the
    // text itself as an extra last item.
    int found = -1;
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
    QRect r = rect;
    r.setHeight(std::max(rect.height(), 14 + 7));
    setGeometry(r);
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    // Every change of the chosen item is written at once.
    m_pickConnections[0] = connect(this, &QComboBox::currentIndexChanged, this, [this] { closeEditor(); });
    m_pickConnections[1] = connect(this, &QComboBox::activated, this, [this] { closeEditor(); });
    if (dropDown)
        showPopup();
}

QString CComboBoxExt::editorText() const {
    return currentText();
}

void CComboBoxExt::beforeHide() {
    for (QMetaObject::Connection& c : m_pickConnections)
        disconnect(c);
    hidePopup();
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
        cancelEditor();
        return true;
    }
    if (isEnter(e) && watched != view()) {
        closeEditor();
        return true;
    }
    return QComboBox::eventFilter(watched, e);
}

// ---------------------------------------------------------------- CComboBoxMCExt

CComboBoxMCExt::CComboBoxMCExt(CMFCListCtrlEx* grid, QWidget* parent) : CComboBoxExt(grid, false, parent) {}

QString CComboBoxMCExt::firstColumn(const QString& item) {
    qsizetype cut = item.indexOf(u'\t');
    if (cut < 0)
        cut = item.indexOf(u'|');
    return cut > 0 ? item.left(cut) : item;
}

QString CComboBoxMCExt::editorText() const {
    return firstColumn(currentText());
}

// ---------------------------------------------------------------- CMonthCalCtrlEx

CMonthCalCtrlEx::CMonthCalCtrlEx(CMFCListCtrlEx* grid, QWidget* parent)
    : QCalendarWidget(parent), GridEditor(grid) {
    setFocusPolicy(Qt::StrongFocus);
    setGridVisible(false);
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    connect(this, &QCalendarWidget::clicked, this, [this] { closeEditor(); });
    connect(this, &QCalendarWidget::activated, this, [this] { closeEditor(); });
}

void CMonthCalCtrlEx::open(const QRect& cellRect, const QString& text) {
    const QDateTime when = velmora::parseCellDate(text);
    if (when.isValid())
        setSelectedDate(when.date());
    // Below the cell, right edges aligned; above it when there is no room
    // below, and never outside the grid.
    QWidget* host = parentWidget();
    const QPoint below = m_grid->viewport()->mapTo(host, cellRect.bottomRight() + QPoint(1, 1));
    QRect r(below.x() - 270, below.y(), 270, 160);
    if (host) {
        if (r.bottom() >= host->height())
            r.moveBottom(m_grid->viewport()->mapTo(host, cellRect.topRight()).y() - 1);
        r.moveLeft(std::max(0, r.left()));
        r.moveTop(std::max(0, r.top()));
    }
    setGeometry(r);
    setFont(m_grid->font());
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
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
        if (isKey(e, Qt::Key_Escape)) {
            m_commit = false;
            m_grid->setFocus(Qt::OtherFocusReason);
            cancelEditor();
            return true;
        }
    }
    return QCalendarWidget::eventFilter(watched, e);
}
