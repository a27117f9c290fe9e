// SPDX-License-Identifier: MIT
#include "app/dialog_layout.h"

#include <QFile>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velmora {
namespace {

// Reads a dialog's layout from JSON and converts its dialog units to pixels. Loading keeps the
// rectangles in dialog units; a caller then makes a DialogUnits from the dialog's font and passes
// them through it, so one layout serves fonts of different sizes. The conversions share one
// rounding rule.
bool readRect(const QJsonValue& value, QRect* rect) {
    const QJsonArray a = value.toArray();
    if (a.size() != 4)
        return false;
    *rect = QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
    return rect->width() >= 0 && rect->height() >= 0;
}

// Rounds like MulDiv: value * numerator / denominator to the nearest integer.
int mulDiv(int value, int numerator, int denominator) {
    // The product is taken in 64 bits, so it cannot overflow before the division.
    const long long product = static_cast<long long>(value) * numerator;
    // Half the divisor is added away from zero, because integer division drops the fraction: 42 /
    // 4 becomes 44 / 4 = 11, and -42 / 4 becomes -11.
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

} // namespace

// Members are filled while reading, so after a false result the layout may be part new, part old;
// only a file that cannot be opened or parsed to an object leaves it untouched.
bool DialogLayout::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject root = doc.object();
    dialog = root.value(QLatin1String("dialog")).toInt();
    language = root.value(QLatin1String("language")).toInt();
    const QJsonArray sizePair = root.value(QLatin1String("size")).toArray();
    if (sizePair.size() != 2)
        return false;
    size = QSize(sizePair[0].toInt(), sizePair[1].toInt());
    caption = root.value(QLatin1String("caption")).toString();
    fontPoints = root.value(QLatin1String("font")).toObject().value(QLatin1String("points")).toInt(9);
    controls.clear();
    for (const QJsonValue& v : root.value(QLatin1String("controls")).toArray()) {
        const QJsonObject o = v.toObject();
        LayoutControl c;
        c.id = o.value(QLatin1String("id")).toInt(-1);
        c.kind = o.value(QLatin1String("kind")).toString();
        c.text = o.value(QLatin1String("text")).toString();
        c.name = o.value(QLatin1String("name")).toString();
        c.description = o.value(QLatin1String("description")).toString();
        c.toolTip = o.value(QLatin1String("toolTip")).toString();
        c.group = o.value(QLatin1String("group")).toBool();
        c.isDefault = o.value(QLatin1String("default")).toBool();
        for (const QJsonValue& item : o.value(QLatin1String("items")).toArray())
            c.items << item.toString();
        // One control without a kind or a valid rectangle fails the whole load; those read before
        // it stay in the list.
        if (c.kind.isEmpty() || !readRect(o.value(QLatin1String("rect")), &c.rect))
            return false;
        controls.push_back(c);
    }
    return true;
}

// The pointer goes into the controls vector, so it holds only until the next load. With repeated
// ids the first control wins.
const LayoutControl* DialogLayout::find(int id) const {
    for (const LayoutControl& c : controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

DialogUnits DialogUnits::forFont(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width of the 52 Latin letters, rounded, as the dialog
    // manager measures it.
    const int width =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing by 26 gives twice the average width, and the halving then rounds up: 338 pixels
    // give 13, then 7.
    return DialogUnits((width / 26 + 1) / 2, metrics.height());
}

int DialogUnits::x(int dlu) const {
    return mulDiv(dlu, m_baseX, 4);
}

int DialogUnits::y(int dlu) const {
    return mulDiv(dlu, m_baseY, 8);
}

QRect DialogUnits::toPixels(const QRect& dlu) const {
    const int left = x(dlu.x());
    const int top = y(dlu.y());
    // Both edges are converted and the size is their difference, so controls that touch in dialog
    // units also touch in pixels. With a base of 6, left 1 and width 1 run from 2 to 3, while the
    // width converted alone would be 2.
    return QRect(left, top, x(dlu.x() + dlu.width()) - left, y(dlu.y() + dlu.height()) - top);
}

QSize DialogUnits::toPixels(const QSize& dlu) const {
    return QSize(x(dlu.width()), y(dlu.height()));
}

} // namespace velmora
