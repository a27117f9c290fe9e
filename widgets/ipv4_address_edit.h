// SPDX-License-Identifier: MIT
#pragma once
// An IPv4 address field: four octet fields separated by dots. Typing three
// digits or a dot moves on to the next field, Backspace in an empty field goes
// back, and a number above 255 is corrected to 255 when the field is left.
// A dot moves on only after digits were typed into the field since it was
// entered, so "127.0.0.1" typed in full lands in four fields even where three
// digits already moved on; a field reached by moving is replaced by typing.
// Pasting a whole dotted address into any field fills all four.

#include <QFrame>
#include <array>
#include <cstdint>

class QLineEdit;

namespace velmora {

class Ipv4AddressEdit : public QFrame {
    Q_OBJECT
public:
    explicit Ipv4AddressEdit(QWidget* parent = nullptr);
    ~Ipv4AddressEdit() override;

    // "a.b.c.d" with four numbers of 0 to 255 (blanks around allowed).
    static bool parseDotted(const QString& text, std::array<uint8_t, 4>& octets);

    // Octets left to right; an empty field reads as 0.
    std::array<uint8_t, 4> address() const;
    void setAddress(const std::array<uint8_t, 4>& octets);
    // The address as the 32-bit value with the first octet in the highest
    // byte, as an address control keeps it.
    uint32_t value() const;
    void setValue(uint32_t value);
    void clear();

    QLineEdit* field(int i) const { return m_fields[size_t(i)]; }

signals:
    void addressChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fieldEdited(int i);
    void fixField(int i);
    void moveTo(int i);
    // The clipboard's text as a whole address; true when the paste is done with.
    bool pasteAddress();

    std::array<QLineEdit*, 4> m_fields{};
    // Digits were typed into the field since it was last entered.
    std::array<bool, 4> m_typed{};
};

} // namespace velmora
