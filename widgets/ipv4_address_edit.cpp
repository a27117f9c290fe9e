// SPDX-License-Identifier: MIT
#include "widgets/ipv4_address_edit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>

namespace velmora {

// Edits a dotted IPv4 address in four line edits, whose texts are the only place the address is
// kept. Typing reaches fieldEdited, which corrects the number, may move the focus on and reports
// the change; setAddress and clear write the texts themselves and report once at the end. The
// control also filters its fields' events, so it sees keys, focus and menu requests before they
// do. Entering a field resets its flag in m_typed, an edit sets it, and the dot key reads it.
Ipv4AddressEdit::Ipv4AddressEdit(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    // The validator limits only the kind and number of characters, so 999 gets through; fixField
    // enforces the range.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
    for (int i = 0; i < 4; ++i) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("octet%1").arg(i + 1));
        edit->setFrame(false);
        edit->setAlignment(Qt::AlignCenter);
        edit->setValidator(digits);
        edit->setMaxLength(3);
        edit->setTextMargins(0, 0, 0, 0);
        edit->setMinimumWidth(8);
        edit->setAccessibleName(tr("Octet %1").arg(i + 1));
        edit->setAccessibleDescription(tr("Field %1 of 4 of the scale's IPv4 address").arg(i + 1));
        edit->installEventFilter(this);
        // textEdited fires for the user's edits and not for setText, so filling the fields from
        // code neither moves the focus nor emits once per octet.
        connect(edit, &QLineEdit::textEdited, this, [this, i] { fieldEdited(i); });
        connect(edit, &QLineEdit::editingFinished, this, [this, i] { fixField(i); });
        m_fields[size_t(i)] = edit;
        layout->addWidget(edit, 1);
        if (i < 3) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setAlignment(Qt::AlignCenter);
            layout->addWidget(dot);
        }
    }
    setFocusProxy(m_fields[0]);
}

Ipv4AddressEdit::~Ipv4AddressEdit() {
    // A field that loses the focus while the control goes reports an edit
    // that is no longer anyone's business.
    for (QLineEdit* f : m_fields)
        disconnect(f, nullptr, this, nullptr);
}

bool Ipv4AddressEdit::parseDotted(const QString& raw, std::array<uint8_t, 4>& octets) {
    const QStringList parts = raw.trimmed().split(u'.');
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        const QString& part = parts[i];
        if (part.isEmpty() || part.size() > 3)
            return false;
        // toInt alone would accept a sign, as in "+5", so the characters are checked first.
        for (QChar c : part)
            if (c < u'0' || c > u'9')
                return false;
        const int value = part.toInt();
        if (value > 255)
            return false;
        octets[size_t(i)] = uint8_t(value);
    }
    return true;
}

bool Ipv4AddressEdit::pasteAddress() {
    const QString text = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->text() : QString();
    std::array<uint8_t, 4> octets{};
    if (parseDotted(text, octets)) {
        setAddress(octets);
        m_fields[3]->setFocus(Qt::OtherFocusReason);
        m_fields[3]->end(false);
        return true;
    }
    // Text with a dot that is no address changes nothing; digits alone
    // paste into the field as any text field takes them.
    return text.contains(u'.');
}

void Ipv4AddressEdit::moveTo(int i) {
    // A field reached by moving is taken whole: typing replaces its number.
    QLineEdit* next = m_fields[size_t(i)];
    next->setFocus(Qt::TabFocusReason);
    next->selectAll();
}

std::array<uint8_t, 4> Ipv4AddressEdit::address() const {
    std::array<uint8_t, 4> octets{};
    // An empty text converts to 0. field() hands out the line edits and setText bypasses the
    // validator, so a number can exceed 255; without the limit 300 would wrap to 44.
    for (size_t i = 0; i < 4; ++i)
        octets[i] = uint8_t(qMin(m_fields[i]->text().toInt(), 255));
    return octets;
}

void Ipv4AddressEdit::setAddress(const std::array<uint8_t, 4>& octets) {
    for (size_t i = 0; i < 4; ++i)
        m_fields[i]->setText(QString::number(octets[i]));
    emit addressChanged();
}

uint32_t Ipv4AddressEdit::value() const {
    const auto a = address();
    return uint32_t(a[0]) << 24 | uint32_t(a[1]) << 16 | uint32_t(a[2]) << 8 | a[3];
}

void Ipv4AddressEdit::setValue(uint32_t value) {
    setAddress({uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)});
}

void Ipv4AddressEdit::clear() {
    for (QLineEdit* f : m_fields)
        f->clear();
    emit addressChanged();
}

void Ipv4AddressEdit::fieldEdited(int i) {
    QLineEdit* f = m_fields[size_t(i)];
    m_typed[size_t(i)] = true;
    if (f->text().toInt() > 255)
        fixField(i);
    // The cursor must stand at the end, so a digit inserted in the middle does not move on. A
    // corrected number does, because setText puts the cursor at its end.
    if (f->text().size() == 3 && f->cursorPosition() == 3 && i < 3)
        moveTo(i + 1);
    emit addressChanged();
}

void Ipv4AddressEdit::fixField(int i) {
    QLineEdit* f = m_fields[size_t(i)];
    if (f->text().toInt() > 255)
        f->setText(QStringLiteral("255"));
}

bool Ipv4AddressEdit::eventFilter(QObject* watched, QEvent* event) {
    int i = 0;
    while (i < 4 && m_fields[size_t(i)] != watched)
        ++i;
    if (i == 4)
        return QFrame::eventFilter(watched, event);
    QLineEdit* f = m_fields[size_t(i)];
    if (event->type() == QEvent::FocusIn) {
        m_typed[size_t(i)] = false;
        return QFrame::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ContextMenu) {
        // The field's own menu, with Paste taking whole addresses as well.
        QMenu* menu = f->createStandardContextMenu();
        const QString pasteKeys = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
        for (QAction* a : menu->actions()) {
            // Newer Qt names the item; older Qt only shows its keys after a tab.
            const bool paste = a->objectName() == QLatin1String("edit-paste") ||
                               (!pasteKeys.isEmpty() && a->text().section(u'\t', 1) == pasteKeys);
            if (!paste)
                continue;
            // The line edit's own paste slot has to go, or it would run as well as the one
            // connected below.
            disconnect(a, &QAction::triggered, nullptr, nullptr);
            connect(a, &QAction::triggered, f, [this, f] {
                if (!pasteAddress())
                    f->paste();
            });
        }
        menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        delete menu;
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // When pasteAddress declines, the key falls through the checks below to the field, which
    // pastes the text itself.
    if (key->matches(QKeySequence::Paste) && pasteAddress())
        return true;
    // With a selection neither holds, so Backspace and the arrows act on the selection inside the
    // field. In an empty field both hold, and either arrow leaves it.
    const bool atStart = f->cursorPosition() == 0 && !f->hasSelectedText();
    const bool atEnd = f->cursorPosition() == f->text().size() && !f->hasSelectedText();
    if (key->text() == QLatin1String(".") || key->key() == Qt::Key_Space) {
        // A dot ends the number typed into this field; right after the
        // field was entered (by a move of its own, or after three digits
        // moved on) there is none, and the dot is not one more move.
        if (m_typed[size_t(i)] && !f->text().isEmpty() && i < 3)
            moveTo(i + 1);
        return true;
    }
    if (key->key() == Qt::Key_Backspace && atStart && i > 0) {
        QLineEdit* prev = m_fields[size_t(i - 1)];
        prev->setFocus(Qt::BacktabFocusReason);
        // Focus given with the backtab reason selects the whole text. Placing the cursor
        // afterwards drops that selection, so the next Backspace removes one digit and not the
        // whole number.
        prev->setCursorPosition(int(prev->text().size()));
        return true;
    }
    if (key->key() == Qt::Key_Left && atStart && i > 0) {
        QLineEdit* prev = m_fields[size_t(i - 1)];
        prev->setFocus(Qt::BacktabFocusReason);
        prev->setCursorPosition(int(prev->text().size()));
        return true;
    }
    if (key->key() == Qt::Key_Right && atEnd && i < 3) {
        QLineEdit* next = m_fields[size_t(i + 1)];
        next->setFocus(Qt::TabFocusReason);
        next->setCursorPosition(0);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace velmora
