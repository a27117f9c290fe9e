// SPDX-License-Identifier: MIT
// The grid's in-place editors. Each one opens over its cell, takes the
// keyboard focus and, when it closes, writes its text back into the grid's
// edit cell if the user did not cancel and the text differs; the grid then
// emits cellChanged. Every way of closing (Enter, Tab, a pick, a focus loss, a
// scroll of the grid) goes through GridEditor::closeEditor, and only the first
// close of an editor counts.
//
// Cell texts are loaded whole: a text of any length survives an edit, and an
// editor the user did not touch writes back exactly the text it was given
// (a multi-line editor would otherwise turn CR LF into LF).
#pragma once

#include <QCalendarWidget>
#include <QComboBox>
#include <QTextEdit>
#include <QWidget>

class CMFCListCtrlEx;
class QLineEdit;
class QPlainTextEdit;

namespace velmora {

class GridEditor {
public:
    explicit GridEditor(CMFCListCtrlEx* grid) : m_grid(grid) {}
    virtual ~GridEditor() = default;

    virtual QWidget* widget() = 0;
    // The text the editor would write back.
    virtual QString editorText() const = 0;
    // The control id the editor carries (100, 101, 102, 110 or 111).
    virtual int controlId() const = 0;

    // Close and write back: the text goes into the edit cell when the commit
    // flag is set and it differs from the cell's text. Later calls do nothing.
    void closeEditor();
    // Escape: close without writing.
    void cancelEditor();
    bool isClosed() const { return m_closed; }

protected:
    // Keys every editor shares: Ctrl+C reaches the grid first. True when the
    // key was used up.
    bool preTranslateKey(QEvent* e);
    virtual bool givesFocusBack() const { return false; }
    virtual void beforeHide() {}

    CMFCListCtrlEx* m_grid;
    // The commit flag: closing writes the text back while it is set.
    bool m_commit = true;
    bool m_closed = false;
};

} // namespace velmora

// Text editor: single line (Text cells, id 100) or multi-line (MultiLineText,
// id 101). Single line: Enter closes with writing, Tab writes and opens the
// next registered cell to the right, Escape cancels. Multi-line: Enter breaks
// the line, Tab moves the focus on (which closes it), Escape cancels.
class CEditEx : public QWidget, public velmora::GridEditor {
    Q_OBJECT
public:
    CEditEx(CMFCListCtrlEx* grid, bool multiLine, QWidget* parent);

    void open(const QRect& rect, const QString& text);
    QWidget* widget() override { return this; }
    QString editorText() const override;
    int controlId() const override { return m_multiLine ? 101 : 100; }
    bool isMultiLine() const { return m_multiLine; }
    QWidget* field() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    bool m_multiLine;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_multi = nullptr;
    QString m_original;
    QString m_loaded;
};

// Rich-text editor (RichText cells, id 102): multi-line with a vertical
// scroll bar; Escape cancels. Writes back its plain text.
class CRichEditCtrlEx : public QTextEdit, public velmora::GridEditor {
    Q_OBJECT
public:
    CRichEditCtrlEx(CMFCListCtrlEx* grid, QWidget* parent);

    void open(const QRect& rect, const QString& text);
    QWidget* widget() override { return this; }
    QString editorText() const override;
    int controlId() const override { return 102; }

protected:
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
    CComboBoxExt(CMFCListCtrlEx* grid, bool editable, QWidget* parent);

    void open(const QRect& rect, const QString& text, const QString& list, bool dropDown);
    QWidget* widget() override { return this; }
    QString editorText() const override;
    int controlId() const override { return 110; }

    // "a$b$" gives "a", "b" and "".
    static QStringList splitList(const QString& list);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool givesFocusBack() const override { return true; }
    void beforeHide() override;

private:
    QMetaObject::Connection m_pickConnections[2];
};

// Multi-column list editor (MultiColumnList, id 111): items such as a code, a
// tab and a name write back the code alone; without a tab the text is cut
// before the first "|". A separator at the very start cuts nothing.
class CComboBoxMCExt : public CComboBoxExt {
    Q_OBJECT
public:
    CComboBoxMCExt(CMFCListCtrlEx* grid, QWidget* parent);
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
    CMonthCalCtrlEx(CMFCListCtrlEx* grid, QWidget* parent);

    void open(const QRect& cellRect, const QString& text);
    QWidget* widget() override { return this; }
    QString editorText() const override;
    int controlId() const override { return 111; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};
