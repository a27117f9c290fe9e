// SPDX-License-Identifier: MIT
#include "fleet/scale_list.h"

#include <QFile>
#include <QSet>

namespace velmora::fleet {
namespace {

// A list of scales is a few lines; anything far bigger is not one.
constexpr qint64 kMaxListBytes = 4 * 1024 * 1024;
constexpr int kMaxScales = 10000;

// Splits one line of delimited text into fields: double quotes around a field
// may hold the separator, "" is a quote. Quoted line breaks are not taken;
// a scale list has none.
QStringList splitFields(const QString& line, QChar separator) {
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == separator) {
            fields << field.trimmed();
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field.trimmed();
    return fields;
}

// The fields of a line, and where they are unless titles say otherwise.
enum Field { kName, kLink, kAddress, kPort, kGroup, kColumns };

// Titles the list may name its columns with, in any order and case.
void readTitles(const QStringList& titles, int* column) {
    int found[kColumns] = {-1, -1, -1, -1, -1};
    for (int c = 0; c < titles.size(); ++c) {
        const QString t = titles[c].toLower();
        if (t == QLatin1String("name"))
            found[kName] = c;
        else if (t == QLatin1String("link"))
            found[kLink] = c;
        else if (t == QLatin1String("address") || t == QLatin1String("device") ||
                 t == QLatin1String("address or device"))
            found[kAddress] = c;
        else if (t == QLatin1String("port") || t == QLatin1String("baud") ||
                 t == QLatin1String("port or baud"))
            found[kPort] = c;
        else if (t == QLatin1String("group"))
            found[kGroup] = c;
    }
    // Only titles that name the four fields a scale needs reorder them.
    for (int f = kName; f <= kPort; ++f)
        if (found[f] < 0)
            return;
    int next = int(titles.size());
    for (int f = 0; f < kColumns; ++f)
        column[f] = found[f] >= 0 ? found[f] : next++;
}

bool linkOf(const QString& word, ScaleTarget::Link* link) {
    const QString w = word.toLower();
    if (w == QLatin1String("net") || w == QLatin1String("tcp")) {
        *link = ScaleTarget::Link::Net;
        return true;
    }
    if (w == QLatin1String("serial") || w == QLatin1String("comm")) {
        *link = ScaleTarget::Link::Serial;
        return true;
    }
    return false;
}

// The list's text as lines, without the byte order mark a spreadsheet may
// save it with.
QStringList listLines(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text.split(u'\n');
}

// The separator, from the list's first line: a spreadsheet set to a decimal
// comma saves with ';' instead, and text copied out of one has tabs.
QChar separatorOf(const QString& line) {
    if (!line.contains(u',') && line.contains(u';'))
        return u';';
    if (!line.contains(u',') && line.contains(u'\t'))
        return u'\t';
    return u',';
}

// The titles of the columns: no link word, and no number where the port or
// baud rate goes.
bool isTitleLine(const QStringList& raw, const int* column) {
    ScaleTarget::Link link;
    bool number = false;
    raw.value(column[kPort]).toInt(&number);
    return !linkOf(raw.value(column[kLink]), &link) && !number;
}

// A net scale's address and port (empty: the default port).
bool readNetFields(const QString& address, const QString& port, const QString& where, ScaleTarget* target,
                   QString* error) {
    QString why;
    const QString endpoint = port.isEmpty() ? address : address + u':' + port;
    if (address.isEmpty() || address.contains(u':') || !parseNetAddress(endpoint, target, &why)) {
        *error = QStringLiteral("%1: %2").arg(where, address.isEmpty() ? QStringLiteral("no address") : why);
        return false;
    }
    return true;
}

// A serial scale's device and baud rate (empty: the default rate).
bool readSerialFields(const QString& device, const QString& baud, const QString& where, ScaleTarget* target,
                      QString* error) {
    bool ok = true;
    target->device = device;
    target->baud = baud.isEmpty() ? kDefaultBaud : baud.toInt(&ok);
    if (device.isEmpty()) {
        *error = QStringLiteral("%1: no serial device").arg(where);
        return false;
    }
    if (!ok || !isKnownBaud(target->baud)) {
        *error = QStringLiteral("%1: the baud rate \"%2\" is not one of 4800, 9600, 19200, 38400, 56000, "
                                "57600, 115200")
                     .arg(where, baud);
        return false;
    }
    return true;
}

// One line's fields, in the list's column order, as a scale; false with
// *error (naming `where`) when a field is wrong.
bool scaleOfLine(const QStringList& raw, const int* column, const QString& where, ScaleTarget* target,
                 QString* error) {
    if (!linkOf(raw.value(column[kLink]), &target->link)) {
        *error = QStringLiteral("%1: the link is \"%2\"; it must be net or serial")
                     .arg(where, raw.value(column[kLink]));
        return false;
    }
    if (raw.size() > kColumns && !raw.mid(kColumns).join(QString()).isEmpty()) {
        *error =
            QStringLiteral("%1: more than five fields (name, link, address or device, port or baud, group)")
                .arg(where);
        return false;
    }
    QStringList fields(kColumns);
    for (int c = 0; c < kColumns; ++c)
        fields[c] = raw.value(column[c]);
    target->group = fields[kGroup];
    const bool read = target->link == ScaleTarget::Link::Net
                          ? readNetFields(fields[kAddress], fields[kPort], where, target, error)
                          : readSerialFields(fields[kAddress], fields[kPort], where, target, error);
    if (!read)
        return false;
    target->name = fields[kName].isEmpty() ? target->address() : fields[kName];
    return true;
}

// The scales read so far: each name once, and no more than a list holds.
struct ScalesRead {
    QList<ScaleTarget> scales;
    QSet<QString> names;

    bool add(const ScaleTarget& target, const QString& where, const QString& source, QString* error) {
        if (names.contains(target.name)) {
            *error = QStringLiteral("%1: a second scale named \"%2\"").arg(where, target.name);
            return false;
        }
        names.insert(target.name);
        if (scales.size() >= kMaxScales) {
            *error = QStringLiteral("%1: more than %2 scales").arg(source).arg(kMaxScales);
            return false;
        }
        scales << target;
        return true;
    }
};

} // namespace

QString ScaleTarget::address() const {
    return link == Link::Net ? QStringLiteral("%1:%2").arg(host).arg(port) : device;
}

QString ScaleTarget::fileNamePartOf(const QString& text) {
    QString part = text;
    for (QChar& c : part)
        if (!c.isLetterOrNumber() && c != u'-' && c != u'_' && c != u'.')
            c = u'_';
    // Never a name that means a folder.
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
        part = QStringLiteral("scale");
    return part;
}

bool isKnownBaud(int baud) {
    for (int b : {4800, 9600, 19200, 38400, 56000, 57600, 115200})
        if (baud == b)
            return true;
    return false;
}

bool parseNetAddress(const QString& text, ScaleTarget* target, QString* error) {
    HostPort endpoint;
    if (!parseHostPort(text, HostRule::AddressOrName, &endpoint, error))
        return false;
    target->link = ScaleTarget::Link::Net;
    target->host = endpoint.host;
    target->port = endpoint.port;
    return true;
}

bool parseScaleList(const QByteArray& bytes, const QString& source, QList<ScaleTarget>* targets,
                    QString* error) {
    const QStringList lines = listLines(bytes);
    QChar separator = u',';
    int column[kColumns] = {0, 1, 2, 3, 4};
    ScalesRead read;
    bool first = true;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = QString(lines[n]).remove(u'\r');
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(u'#'))
            continue;
        const QString where = QStringLiteral("%1 line %2").arg(source).arg(n + 1);
        if (first)
            separator = separatorOf(line);
        const QStringList raw = splitFields(line, separator);
        if (first && isTitleLine(raw, column)) {
            first = false;
            readTitles(raw, column);
            continue;
        }
        first = false;
        ScaleTarget target;
        if (!scaleOfLine(raw, column, where, &target, error) || !read.add(target, where, source, error))
            return false;
    }
    if (read.scales.isEmpty()) {
        *error = QStringLiteral("%1: no scale in the list").arg(source);
        return false;
    }
    *targets = read.scales;
    return true;
}

QString scaleListText(const QList<ScaleTarget>& targets) {
    auto field = [](const QString& text) {
        if (!text.contains(u',') && !text.contains(u'"') && text.trimmed() == text)
            return text;
        return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
    };
    QString text = QStringLiteral("name,link,address,port,group\n");
    for (const ScaleTarget& t : targets) {
        const bool net = t.link == ScaleTarget::Link::Net;
        text += QStringList{field(t.name), net ? QStringLiteral("net") : QStringLiteral("serial"),
                            field(net ? t.host : t.device), QString::number(net ? t.port : t.baud),
                            field(t.group)}
                    .join(u',') +
                u'\n';
    }
    return text;
}

bool readScaleList(const QString& path, QList<ScaleTarget>* targets, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.size() > kMaxListBytes) {
        *error = QStringLiteral("%1: too big for a list of scales").arg(path);
        return false;
    }
    return parseScaleList(file.read(kMaxListBytes + 1), path, targets, error);
}

} // namespace velmora::fleet
