#pragma once

#include "designdata/slots.h"

#include <optional>
#include <QList>
#include <QString>

namespace designdata {

// The value one parameter of a step's command takes: a constant text, or
// the current value of a field of a slot filled earlier in the same plan
// (positioned on its first row), its type and null kept.
struct Binding {
    enum class Kind { Constant, Field };
    Kind kind = Kind::Constant;
    QString text; // the constant, or the field's name
    Slot source = Slot::Master;

    static Binding constant(const QString& text) { return {Kind::Constant, text, Slot::Master}; }
    static Binding field(Slot source, const QString& name) { return {Kind::Field, name, source}; }
    friend bool operator==(const Binding&, const Binding&) = default;
};

// A field whose text goes into a command joined from pieces.
struct JoinedField {
    Slot source = Slot::Master;
    QString field;
    friend bool operator==(const JoinedField&, const JoinedField&) = default;
};

// One fill of a slot. Parameter i of the command takes bindings[i]. With a
// joined field, the command is `command` + that field's text + `tail`.
struct PlanStep {
    Slot slot = Slot::Master;
    QString displayName;
    QString command;
    QList<Binding> bindings;
    QString provider; // empty: the slot keeps its provider
    std::optional<JoinedField> joined;
    QString tail;
};

// Report type codes, and the plan of each: a fixed sequence of fills that
// never branches on data. Every plan starts with the company slot; the sale
// plans then ask which sale to use, and their later steps depend on that
// answer only through the sale master's command.
namespace tipos {
inline const QString venda = QStringLiteral("VENDA");
inline const QString romaneio = QStringLiteral("ROMANEIO");
inline const QString fabricacao = QStringLiteral("FABRICACAO");
inline const QString produtos = QStringLiteral("PRODUTOS");
inline const QString romToras = QStringLiteral("ROM_TORAS");
} // namespace tipos

inline const QString kProviderPesquisa = QStringLiteral("DspPesquisa");
inline const QString kProviderNorvex = QStringLiteral("DspNorvex");
inline const QString kSampleProductCode = QStringLiteral("JNQ03001011");

PlanStep empresaStep();

// The steps after the company slot. A sale code, when given, restricts the
// sale master to it; it travels as a parameter value, never as command text.
QList<PlanStep> vendaSteps(const std::optional<QString>& saleCode);
QList<PlanStep> fabricacaoSteps(const std::optional<QString>& saleCode);
QList<PlanStep> romaneioSteps();
QList<PlanStep> romaneioTorasSteps();
QList<PlanStep> produtosSteps();

// Whether the plan of `tipo` asks for a sale code after the company slot.
bool asksSaleCode(const QString& tipo);
// The plan of `tipo` after the company slot and the question; empty for an
// unknown type.
QList<PlanStep> stepsAfterEmpresa(const QString& tipo, const std::optional<QString>& saleCode);

} // namespace designdata
