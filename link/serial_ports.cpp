// SPDX-License-Identifier: MIT
#include "link/serial_ports.h"

#include <QDir>
#include <QSerialPortInfo>

#include <algorithm>

namespace velmora {

QList<SerialDevice> systemSerialDevices() {
    QList<SerialDevice> devices;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports) {
#ifdef Q_OS_WIN
        devices.append({info.portName(), info.description()});
#else
        // The full location such as "/dev/ttyUSB0", since this text is both the key for numbering
        // and what gets opened.
        devices.append({info.systemLocation(), info.description()});
#endif
    }
    return devices;
}

int portNumberFromFriendlyName(const QString& name) {
    static const char kPrefix[] = "COM";
    int matched = 0;
    QString digits;
    for (const QChar c : name) {
        // Digits count only once C, O and M have all been matched. In "USB-SERIAL CH340 (COM3)"
        // the C of CH340 is the first match, 340 is skipped while O is awaited, then O and M match
        // and 3 is collected; the closing bracket ends the number.
        if (matched < 3) {
            if (c == QLatin1Char(kPrefix[matched]))
                ++matched;
            continue;
        }
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
        else if (!digits.isEmpty())
            break;
    }
    // Friendly names hold short numbers; cap the text so a pathological name
    // cannot overflow the conversion.
    return digits.left(9).toInt();
}

namespace {

// The device's name as the port list shows it: its description with the
// device path, so two adapters of the same make can be told apart.
QString displayName(const SerialDevice& device) {
    if (device.description.trimmed().isEmpty())
        return device.path;
    // The two-argument form of arg fills both places in one pass, so a "%2" inside a description
    // stays as it is. The path in brackets also matters to enumerate, which reads the COM number
    // from this text.
    return QStringLiteral("%1 (%2)").arg(device.description, device.path);
}

// Orders device paths the way a person would: "ttyS2" before "ttyS10".
bool naturalLess(const QString& a, const QString& b) {
    int i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Digit runs are compared as whole numbers: "ttyS2" and "ttyS10" agree up to the runs "2"
        // and "10", and the shorter run is the smaller number. Runs of equal value, such as "7"
        // and "007", are stepped over and the comparison goes on behind them.
        if (a[i].isDigit() && b[j].isDigit()) {
            int ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Compare digit runs by value: strip leading zeros, then length, then text.
            QStringView ra = QStringView(a).mid(i, ei - i), rb = QStringView(b).mid(j, ej - j);
            // One digit is kept, so "0" and "00" both end up as "0".
            while (ra.size() > 1 && ra.front() == QLatin1Char('0'))
                ra = ra.mid(1);
            while (rb.size() > 1 && rb.front() == QLatin1Char('0'))
                rb = rb.mid(1);
            if (ra.size() != rb.size())
                return ra.size() < rb.size();
            if (const int c = ra.compare(rb); c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    // One text has run out here; the one with less left comes first, so "ttyS" sorts before
    // "ttyS1".
    return a.size() - i < b.size() - j;
}

} // namespace

SerialPortDirectory& SerialPortDirectory::instance() {
    static SerialPortDirectory directory;
    return directory;
}

SerialPortDirectory::SerialPortDirectory()
#ifdef Q_OS_WIN
    : m_numbering(PortNumbering::FromComName)
#else
    : m_numbering(PortNumbering::StableByPath)
#endif
{
}

void SerialPortDirectory::setLister(SerialDeviceLister lister) {
    m_lister = std::move(lister);
}

void SerialPortDirectory::setNumbering(PortNumbering numbering) {
    m_numbering = numbering;
}

void SerialPortDirectory::forgetNumbers() {
    // The next enumeration starts again at 1, so a path may then get another number than before.
    m_numberOfPath.clear();
}

int SerialPortDirectory::numberForPath(const QString& path) {
    const auto it = m_numberOfPath.constFind(path);
    if (it != m_numberOfPath.constEnd())
        return *it;
    // Walks the sorted numbers and moves on past each one that is taken: with 1 and 2 in use the
    // new path gets 3. Entries leave the map only through forgetNumbers, so the number of an
    // unplugged device stays reserved.
    QList<int> taken = m_numberOfPath.values();
    std::sort(taken.begin(), taken.end());
    int number = 1;
    for (const int t : taken) {
        if (t == number)
            ++number;
        else if (t > number)
            break;
    }
    m_numberOfPath.insert(path, number);
    return number;
}

bool SerialPortDirectory::enumerate(QStringList& names, QList<int>& numbers) {
    names.clear();
    numbers.clear();
    const QList<SerialDevice> devices = m_lister ? m_lister() : systemSerialDevices();

    if (m_numbering == PortNumbering::StableByPath) {
        // Devices seen for the first time are numbered in path order, so the
        // same set of devices gets the same numbers at every start.
        QStringList fresh;
        for (const SerialDevice& d : devices) {
            // Checking fresh as well keeps a path that is listed twice from being queued twice.
            if (!d.path.isEmpty() && !m_numberOfPath.contains(d.path) && !fresh.contains(d.path))
                fresh.append(d.path);
        }
        std::sort(fresh.begin(), fresh.end(), naturalLess);
        for (const QString& path : fresh)
            numberForPath(path);
    }

    // The output keeps the system's order although numbers were given in path order: a first
    // listing of ttyUSB1, ttyUSB0 yields the numbers 2, 1. Devices without a path are left out of
    // both lists, which keeps them parallel.
    for (const SerialDevice& d : devices) {
        if (d.path.isEmpty())
            continue;
        const QString name = displayName(d);
        names.append(name);
        if (m_numbering == PortNumbering::FromComName)
            numbers.append(portNumberFromFriendlyName(name));
        else
            numbers.append(numberForPath(d.path));
    }
    return true;
}

QString SerialPortDirectory::pathForNumber(int n) {
    // 0 stands for a device without a number, so it must not lead to a path.
    if (n <= 0)
        return QString();
    // Built from the number alone, without checking that such a device is present.
    if (m_numbering == PortNumbering::FromComName)
        return QStringLiteral("COM%1").arg(n);
    auto find = [this, n]() -> QString {
        for (auto it = m_numberOfPath.constBegin(); it != m_numberOfPath.constEnd(); ++it) {
            if (it.value() == n)
                return it.key();
        }
        return QString();
    };
    // A known number is answered from the map, even when its device is unplugged at the moment.
    QString path = find();
    if (path.isEmpty()) {
        QStringList names;
        QList<int> numbers;
        // Called for its side effect of numbering new devices; the two lists are not used.
        enumerate(names, numbers);
        path = find();
    }
    return path;
}

bool enumeratePorts(QStringList& names, QList<int>& numbers) {
    return SerialPortDirectory::instance().enumerate(names, numbers);
}

QStringList SerialPortDirectory::byIdLinks() const {
    // QDir takes an empty path as the working directory, whose files would otherwise be listed as
    // devices.
    if (m_byIdFolder.isEmpty())
        return {};
    const QDir folder(m_byIdFolder);
    QStringList links;
    // The links lead to device files, which QDir lists only with the System filter.
    for (const QString& name :
         folder.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        links << folder.filePath(name);
    return links;
}

QStringList portListEntries(const QStringList& names, const QList<int>& numbers) {
    int count = 20;
    // The device the system listed last decides, not the largest number.
    if (!numbers.isEmpty() && numbers.last() >= 21)
        count = std::min(numbers.last(), 99);
    QStringList entries;
    entries.reserve(count);
    for (int port = 1; port <= count; ++port) {
        // indexOf finds the first device with this number, so a later one with the same number is
        // not shown. Devices numbered 0 never match, as port starts at 1.
        const qsizetype at = numbers.indexOf(port);
        if (at >= 0 && at < names.size())
            entries.append(names.at(at));
        else
            entries.append(QStringLiteral("COM%1").arg(port));
    }
    return entries;
}

QStringList refreshPortEntries() {
    QStringList names;
    QList<int> numbers;
    enumeratePorts(names, numbers);
    return portListEntries(names, numbers);
}

} // namespace velmora
