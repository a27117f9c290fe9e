#include "widgets/ipv4_address_edit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace velmora {

Ipv4AddressEdit::Ipv4AddressEdit(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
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

std::array<uint8_t, 4> Ipv4AddressEdit::address() const {
    std::array<uint8_t, 4> octets{};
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

bool Ipv4AddressEdit::isBlank() const {
    for (QLineEdit* f : m_fields)
        if (!f->text().isEmpty())
            return false;
    return true;
}

void Ipv4AddressEdit::clear() {
    for (QLineEdit* f : m_fields)
        f->clear();
    emit addressChanged();
}

void Ipv4AddressEdit::fieldEdited(int i) {
    QLineEdit* f = m_fields[size_t(i)];
    if (f->text().toInt() > 255)
        fixField(i);
    if (f->text().size() == 3 && f->cursorPosition() == 3 && i < 3) {
        m_fields[size_t(i + 1)]->setFocus(Qt::TabFocusReason);
        m_fields[size_t(i + 1)]->selectAll();
    }
    emit addressChanged();
}

void Ipv4AddressEdit::fixField(int i) {
    QLineEdit* f = m_fields[size_t(i)];
    if (f->text().toInt() > 255)
        f->setText(QStringLiteral("255"));
}

bool Ipv4AddressEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    int i = 0;
    while (i < 4 && m_fields[size_t(i)] != watched)
        ++i;
    if (i == 4)
        return QFrame::eventFilter(watched, event);
    QLineEdit* f = m_fields[size_t(i)];
    auto* key = static_cast<QKeyEvent*>(event);
    const bool atStart = f->cursorPosition() == 0 && !f->hasSelectedText();
    const bool atEnd = f->cursorPosition() == f->text().size() && !f->hasSelectedText();
    if ((key->text() == QLatin1String(".") || key->key() == Qt::Key_Space) && i < 3) {
        if (!f->text().isEmpty()) {
            m_fields[size_t(i + 1)]->setFocus(Qt::TabFocusReason);
            m_fields[size_t(i + 1)]->selectAll();
        }
        return true;
    }
    if (key->key() == Qt::Key_Backspace && atStart && i > 0) {
        QLineEdit* prev = m_fields[size_t(i - 1)];
        prev->setFocus(Qt::BacktabFocusReason);
        prev->setCursorPosition(prev->text().size());
        return true;
    }
    if (key->key() == Qt::Key_Left && atStart && i > 0) {
        QLineEdit* prev = m_fields[size_t(i - 1)];
        prev->setFocus(Qt::BacktabFocusReason);
        prev->setCursorPosition(prev->text().size());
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
