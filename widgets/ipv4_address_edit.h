#pragma once
// An IPv4 address field: four octet fields separated by dots. Typing three
// digits or a dot moves on to the next field, Backspace in an empty field goes
// back, and a number above 255 is corrected to 255 when the field is left.

#include <QFrame>
#include <array>
#include <cstdint>

class QLineEdit;

namespace velmora {

class Ipv4AddressEdit : public QFrame {
    Q_OBJECT
public:
    explicit Ipv4AddressEdit(QWidget* parent = nullptr);

    // Octets left to right; an empty field reads as 0.
    std::array<uint8_t, 4> address() const;
    void setAddress(const std::array<uint8_t, 4>& octets);
    // The address as the 32-bit value with the first octet in the highest
    // byte, as an address control keeps it.
    uint32_t value() const;
    void setValue(uint32_t value);
    bool isBlank() const;
    void clear();

    QLineEdit* field(int i) const { return m_fields[size_t(i)]; }

signals:
    void addressChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fieldEdited(int i);
    void fixField(int i);

    std::array<QLineEdit*, 4> m_fields{};
};

} // namespace velmora
