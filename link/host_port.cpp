// SPDX-License-Identifier: MIT
#include "link/host_port.h"

#include <QList>

namespace velmora {
namespace {

// Turns an operator's text into a host and port by looking at the characters alone; no name is
// resolved here. parseHostPort splits off the port, then hands text of only digits and dots to
// parseIpv4 and, where the rule admits names, anything else to isDnsHostName. The character tests
// compare with ASCII ranges, so digits and letters of other scripts are refused. Both parsers fill
// a local value and copy it out at the end, so a failure leaves the caller's result untouched.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool allDigits(QStringView text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (!isDigit(c))
            return false;
    return true;
}

bool digitsAndDots(QStringView text) {
    for (QChar c : text)
        if (!isDigit(c) && c != u'.')
            return false;
    return !text.isEmpty();
}

bool isLdh(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || isDigit(c) || c == u'-';
}

} // namespace

bool parseIpv4(QStringView text, std::array<uint8_t, 4>* octets, QString* why) {
    auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!digitsAndDots(text))
        return fail(QStringLiteral("an IPv4 address is four numbers 0-255 with dots"));
    // The split keeps empty parts, so "1..2.3" and "1.2.3." both reach the loop below with an
    // empty one and fail there.
    const QList<QStringView> parts = text.split(u'.');
    for (QStringView part : parts)
        if (part.isEmpty())
            return fail(QStringLiteral("a dot without a number on each side"));
    if (parts.size() == 1)
        return fail(QStringLiteral("a single number where an IPv4 address has four"));
    if (parts.size() != 4)
        return fail(QStringLiteral("%1 numbers where an IPv4 address has four").arg(parts.size()));
    std::array<uint8_t, 4> value{};
    for (qsizetype i = 0; i < 4; ++i) {
        const QStringView part = parts[i];
        if (part.size() > 1 && part[0] == u'0')
            return fail(QStringLiteral("%1 has a leading zero, which some programs read as octal; "
                                       "write the number without it")
                            .arg(part));
        // Length is tested first because toInt returns 0 on overflow, which would pass as a valid
        // octet. Four or more digits become 256 instead, so "1000" fails the next test just as
        // "256" does.
        const int n = part.size() <= 3 ? part.toInt() : 256;
        if (n > 255)
            return fail(QStringLiteral("%1 is more than 255").arg(part));
        value[size_t(i)] = uint8_t(n);
    }
    *octets = value;
    return true;
}

bool isDnsHostName(QStringView text) {
    // Only this function's own view is shortened: the trailing dot does not count towards the 253,
    // and "." alone becomes empty and is refused.
    if (text.endsWith(u'.'))
        text.chop(1);
    if (text.isEmpty() || text.size() > 253)
        return false;
    const QList<QStringView> labels = text.split(u'.');
    for (QStringView label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (QChar c : label)
            if (!isLdh(c))
                return false;
    }
    const QStringView last = labels.last();
    return !allDigits(last) && !last.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
}

bool parseHostPort(const QString& text, HostRule rule, HostPort* out, QString* error) {
    if (text.isEmpty()) {
        *error = QStringLiteral("no address");
        return false;
    }
    QStringView host = text;
    int port = kDefaultTcpPort;
    // Splitting at the last colon leaves any earlier one in the host, where neither check accepts
    // it: "fe80::1" gives port 1 and host "fe80:", which ends in an error.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon >= 0) {
        const QStringView number = QStringView(text).mid(colon + 1);
        // 0 marks an unusable port, so empty text, a sign or more than five digits all fail the
        // range test below. "70000" is converted and fails there too, while "00080" is taken as
        // 80.
        const int value = allDigits(number) && number.size() <= 5 ? number.toInt() : 0;
        if (value < 1 || value > 65535) {
            *error = QStringLiteral("\"%1\": the port must be a number from 1 to 65535").arg(text);
            return false;
        }
        port = value;
        host = host.left(colon);
    }
    HostPort result;
    result.port = port;
    QString why;
    if (host.isEmpty()) {
        *error = QStringLiteral("\"%1\": no address before the port").arg(text);
        return false;
    }
    if (digitsAndDots(host)) {
        if (!parseIpv4(host, &result.octets, &why)) {
            *error = QStringLiteral("\"%1\" is not an IPv4 address: %2").arg(host.toString(), why);
            return false;
        }
        result.host = QStringLiteral("%1.%2.%3.%4")
                          .arg(result.octets[0])
                          .arg(result.octets[1])
                          .arg(result.octets[2])
                          .arg(result.octets[3]);
    } else if (rule == HostRule::AddressOnly) {
        *error = QStringLiteral("\"%1\" is not an IPv4 address (four numbers 0-255 with dots)")
                     .arg(host.toString());
        return false;
    } else if (!isDnsHostName(host)) {
        *error = QStringLiteral("\"%1\" is not an IPv4 address or host name (a name is letters, digits "
                                "and '-' with dots between, and does not end in a number)")
                     .arg(host.toString());
        return false;
    } else {
        // The name is kept as typed, a trailing dot included, and the octets stay zero, so callers
        // must look at isName before using them.
        result.host = host.toString();
        result.isName = true;
    }
    *out = result;
    return true;
}

} // namespace velmora
