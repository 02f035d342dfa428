/*
 * Builds an in-memory table from a JSON array in two passes. The first checks that each row is an
 * object and collects the columns, the second fills the cells in column order, so that rows with
 * different keys end up equally long. Both passes convert through cellValue, so a field's type and
 * its cells follow the same rules. The source is returned closed and must be opened before it
 * shows its rows.
 */
#include "reportengine/data/jsonrows.h"

#include "reportengine/error.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace reportengine {

namespace {

QVariant cellValue(const QJsonValue& value) {
    static const QRegularExpression isoDate(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression isoDateTime(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}(:\\d{2})?$"));
    switch (value.type()) {
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // The limit lies just below 2^53, up to which a double holds whole numbers exactly. So 3.0
        // becomes the integer 3, while 3.5 and 1e16 stay doubles.
        if (std::trunc(number) == number && std::fabs(number) < 9e15)
            return QVariant(qint64(number));
        return number;
    }
    case QJsonValue::String: {
        const QString text = value.toString();
        if (isoDate.match(text).hasMatch())
            return QDate::fromString(text, Qt::ISODate);
        if (isoDateTime.match(text).hasMatch())
            return QDateTime::fromString(text, Qt::ISODate);
        return text;
    }
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Object: {
        // JSON has no bytes: a blob (an image, say) travels as {"base64": "..."}.
        const QJsonValue encoded = value.toObject().value(QStringLiteral("base64"));
        if (!encoded.isString())
            return {};
        const auto decoded = QByteArray::fromBase64Encoding(
            encoded.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw Error(QStringLiteral("JSON inválido: base64 malformado"));
        return *decoded;
    }
    // Arrays, JSON null and the Undefined value of a missing key end here as an invalid QVariant.
    default:
        return {};
    }
}

// A null carries no type of its own, so it declares its field as text.
QMetaType typeOf(const QVariant& value) {
    return value.isValid() ? value.metaType() : QMetaType::fromType<QString>();
}

} // namespace

std::unique_ptr<MemoryDataSource> rowsFromJson(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw Error(QStringLiteral("JSON inválido: esperava uma lista de objetos (%1)")
                        .arg(error.errorString()));
    QStringList names;
    QList<DataField> fields;
    const QJsonArray rows = document.array();
    for (const QJsonValue& row : rows) {
        if (!row.isObject())
            throw Error(QStringLiteral("JSON inválido: cada linha deve ser um objeto"));
        const QJsonObject object = row.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // The first row holding a key fixes the field's place and type; keys first met in
            // later rows go to the end.
            if (!names.contains(it.key())) {
                names << it.key();
                fields << DataField{it.key(), typeOf(cellValue(it.value())), 0};
            }
        }
    }
    QList<QVariantList> values;
    values.reserve(rows.size());
    for (const QJsonValue& row : rows) {
        const QJsonObject object = row.toObject();
        QVariantList cells;
        cells.reserve(names.size());
        for (const QString& name : std::as_const(names))
            cells << cellValue(object.value(name));
        values << cells;
    }
    return std::make_unique<MemoryDataSource>(fields, values);
}

} // namespace reportengine
