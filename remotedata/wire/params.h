#pragma once

#include "value.h"

#include <QList>

namespace wire {

// Parameter data types of the SOAP contract.
enum class ParamDataType {
    Unknown,
    String,
    Smallint,
    Integer,
    Largeint,
    Float,
    BCD,
    Date,
    Time,
    DateTime,
    Boolean,
    Blob,
    Memo
};

enum class ParamKind { Unknown, Input, Output, InputOutput, Result };

struct Param {
    QString name;
    ParamDataType dataType = ParamDataType::Unknown;
    ParamKind kind = ParamKind::Input;
    Value value; // null unless set

    friend bool operator==(const Param&, const Param&) = default;
};

using ParamList = QList<Param>;

QString toString(ParamDataType type);
ParamDataType paramDataTypeFromString(const QString& text); // throws wire::Error
QString toString(ParamKind kind);
ParamKind paramKindFromString(const QString& text); // throws wire::Error

// The parameter data type a value of a field of `type` travels as
// (an INTEGER field gives Integer, a memo Memo, and so on).
ParamDataType paramDataTypeFor(FieldType type);

// Lexical forms of parameter values (the SOAP contract's table).
QString paramValueToText(const Param& param);
Value paramValueFromText(ParamDataType type, const QString& text); // throws wire::Error

} // namespace wire
