// SPDX-License-Identifier: MIT
// The grid's in-place editors, as its item delegate (widgets/grid_delegate.h)
// creates them. The view opens one over its cell, gives it the focus and owns
// it: closing it releases it. Each editor keeps its own keys; when the user
// ends an edit (Enter, Tab, a pick, Escape) the editor tells its host, which
// commits the text and closes it through the view (QAbstractItemDelegate's
// commitData and closeEditor). The text goes into the cell when it differs
// from the cell's text; the grid then emits cellChanged. Only the first end of
// an editor counts.
//
// Cell texts are loaded whole: a text of any length survives an edit, and an
// editor the user did not touch writes back exactly the text it was given
// (a multi-line editor would otherwise turn CR LF into LF).
#pragma once

#include <QCalendarWidget>
#include <QComboBox>
#include <QTextEdit>
#include <QWidget>

class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;

namespace velmora {

class GridEditor;

// What an editor asks of the delegate that made it.
class EditorHost {
public:
    // How the user ended an edit.
    enum class End {
        Cancel,   // Escape: nothing is written
        Commit,   // a pick, a focus loss, Enter in a list or the calendar
        Next,     // Tab: write and open the next editable cell of the row
        Previous, // Shift+Tab: write and open the previous one
        Below,    // Enter in the single-line text editor: write, the cell below becomes current
    };
    virtual void editorEnded(GridEditor& editor, End how) = 0;
    // A key the editor is about to handle; Ctrl+C copies the grid's range first.
    virtual void editorKeyPressed(QKeyEvent* key) = 0;

protected:
    ~EditorHost() = default;
};

class GridEditor {
public:
    using End = EditorHost::End;
    explicit GridEditor(EditorHost* host) : m_host(host) {}
    virtual ~GridEditor() = default;

    virtual QWidget* widget() = 0;
    // The text the editor would write back.
    virtual QString editorText() const = 0;
    // The control id the editor carries (100, 101, 102, 110 or 111).
    virtual int controlId() const = 0;

    // Fills the editor with the cell's text and, for lists, the record's list.
    // Only the first call counts: the cell changing under an open editor does
    // not take back what the user typed.
    void load(const QString& text, const QString& list);
    // Places the editor for a cell area (viewport coordinates: the cell, or
    // the cells up to the record's last column) in a grid of rows rowHeight high.
    virtual void place(const QRect& cellArea, int rowHeight, const QWidget* viewport) = 0;
    // Once the view has shown it and given it the focus.
    virtual void opened();

    // Ends the edit (later calls do nothing).
    void end(End how);
    // Marks an edit ended by the view itself (a click elsewhere moved the
    // current cell): it no longer reacts to a focus loss.
    void markEnded(End how) {
        m_ended = true;
        m_how = how;
    }
    bool isEnded() const { return m_ended; }
    End endedBy() const { return m_how; }

protected:
    virtual void loadText(const QString& text, const QString& list) = 0;
    // Keys every editor shares: Ctrl+C reaches the grid first. The key goes
    // on to the editor as well.
    void preTranslateKey(QEvent* e);

private:
    EditorHost* m_host;
    bool m_loaded = false;
    bool m_ended = false;
    End m_how = End::Commit;
};

} // namespace velmora

// Text editor: single line (Text cells, id 100) or multi-line (MultiLineText,
// id 101, at least three rows high). Single line: Enter writes and the cell
// below becomes current, Tab and Shift+Tab write and open the next or
// previous registered cell of the row, Escape cancels. Multi-line: Enter
// breaks the line, Tab moves the focus on (which writes and closes it),
// Escape cancels.
class CEditEx : public QWidget, public velmora::GridEditor {
    Q_OBJECT
public:
    CEditEx(velmora::EditorHost* host, bool multiLine, QWidget* parent);

    QWidget* widget() override { return this; }
    QString editorText() const override;
    int controlId() const override { return m_multiLine ? 101 : 100; }
    void place(const QRect& cellArea, int rowHeight, const QWidget* viewport) override;
    bool isMultiLine() const { return m_multiLine; }
    QWidget* field() const;

protected:
    void loadText(const QString& text, const QString& list) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    bool m_multiLine;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_multi = nullptr;
    QString m_original;
    QString m_loaded;
};

// Rich-text editor (RichText cells, id 102): multi-line, at least three rows
// high, with a vertical scroll bar; Escape cancels. Writes back its plain text.
class CRichEditCtrlEx : public QTextEdit, public velmora::GridEditor {
    Q_OBJECT
public:
    CRichEditCtrlEx(velmora::EditorHost* host, QWidget* parent);

    QWidget* widget() override { return this; }
    QString editorText() const override;
    int controlId() const override { return 102; }
    void place(const QRect& cellArea, int rowHeight, const QWidget* viewport) override;

protected:
    void loadText(const QString& text, const QString& list) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    QString m_original;
    QString m_loaded;
};

// List editor (DropDown: typing allowed; DropList: list only, dropped down;
// id 110). Items come from the record's list split at "$". Any change of the
// chosen item writes back at once; Enter writes, Escape cancels.
class CComboBoxExt : public QComboBox, public velmora::GridEditor {
    Q_OBJECT
public:
    CComboBoxExt(velmora::EditorHost* host, bool editable, bool dropDown, QWidget* parent);

    QWidget* widget() override { return this; }
    QString editorText() const override;
    int controlId() const override { return 110; }
    void place(const QRect& cellArea, int rowHeight, const QWidget* viewport) override;
    void opened() override;

    // "a$b$" gives "a", "b" and "".
    static QStringList splitList(const QString& list);

protected:
    void loadText(const QString& text, const QString& list) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    bool m_dropDown;
    QMetaObject::Connection m_pickConnections[2];
};

// Multi-column list editor (MultiColumnList, id 111): items such as a code, a
// tab and a name write back the code alone; without a tab the text is cut
// before the first "|". A separator at the very start cuts nothing.
class CComboBoxMCExt : public CComboBoxExt {
    Q_OBJECT
public:
    CComboBoxMCExt(velmora::EditorHost* host, QWidget* parent);
    QString editorText() const override;
    int controlId() const override { return 111; }

    static QString firstColumn(const QString& item);
};

// Calendar (Date cells, id 111): 270 x 160 pixels opening below the cell,
// right edges aligned. A picked day writes back as yyyy-MM-dd, and so does a
// focus loss; Escape cancels.
class CMonthCalCtrlEx : public QCalendarWidget, public velmora::GridEditor {
    Q_OBJECT
public:
    CMonthCalCtrlEx(velmora::EditorHost* host, QWidget* parent);

    QWidget* widget() override { return this; }
    QString editorText() const override;
    int controlId() const override { return 111; }
    void place(const QRect& cellArea, int rowHeight, const QWidget* viewport) override;

protected:
    void loadText(const QString& text, const QString& list) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
};
