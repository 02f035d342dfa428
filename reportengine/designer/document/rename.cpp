/*
 * Renames an object and carries the new name into what refers to the old one. renameItem() checks
 * the name, then gathers the changes to properties and calculation code without touching the
 * document, and hands them over together with the rename in a single call. The code is rewritten
 * handler by handler in renamedCode(), which relies on replaceIdentifier() to tell identifiers
 * from strings and comments. A refused name therefore leaves the layout as it was.
 */
#include "reportengine/designer/document/rename.h"

#include "reportengine/model/namescope.h"
#include "reportengine/model/report.h"
#include "reportengine/model/reportitem.h"
#include "reportengine/script/codemodule.h"

namespace reportengine::designer {

namespace {

// Letters and digits are the Unicode ones, so an accented name is one word.
bool isWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// The length of the string literal or comment that starts at `at`, or 0.
qsizetype literalOrCommentLength(const QString& source, qsizetype at) {
    // Measures from `at` to the end of the closing mark, which counts as part of the text; with no
    // closing mark the rest of the source belongs to it. For `{a}` at 0 the mark is found at 2 and
    // the length is 3.
    auto through = [&](QStringView closing, qsizetype from) {
        const qsizetype found = source.indexOf(closing, from);
        return (found < 0 ? source.size() : found + closing.size()) - at;
    };
    const QStringView rest = QStringView(source).mid(at);
    // A doubled quote needs no case of its own: 'it''s' is read as 'it' and then 's', and both are
    // copied unchanged.
    if (rest.startsWith(u'\''))
        return through(u"'", at + 1);
    if (rest.startsWith(u'{'))
        return through(u"}", at + 1);
    if (rest.startsWith(u"//"))
        return through(u"\n", at + 2);
    // The search starts after both opening characters, so the star in `(*)` does not also serve as
    // the closing one.
    if (rest.startsWith(u"(*"))
        return through(u"*)", at + 2);
    return 0;
}

// The properties that hold another object's name.
constexpr const char* namingProperties[] = {"ResetGroup", "ShiftRelativeTo"};

// Returns the message to show, or an empty string when the name can be given. The form is checked
// before the clash with other names, so a malformed name gets the first message.
QString refusalFor(const DesignDocument& document, const ReportItem& item, const QString& name) {
    if (!isIdentifier(name))
        return QStringLiteral("\"%1\" não é um nome válido: use letras, dígitos e _, "
                              "começando por uma letra.")
            .arg(name);
    if (document.namesInUse(&item).contains(name, Qt::CaseInsensitive))
        return QStringLiteral("Já existe um objeto chamado \"%1\".").arg(name);
    return {};
}

// The calculation code with the object's handlers moved to its new name
// and its uses of the name rewritten; null when the code does not change.
std::optional<QByteArray> renamedCode(const QByteArray& stream, const QString& from,
                                      const QString& to, QStringList& updated) {
    const std::optional<QList<EventCode>> handlers = readEventCode(stream);
    if (!handlers)
        return std::nullopt; // kept as it is: the designer does not read that form
    QByteArray result = stream;
    // Goes through the handlers of other objects too, since their code may use the name. `result`
    // accumulates the changes while the loop reads the handlers decoded from the original stream.
    for (const EventCode& handler : *handlers) {
        const bool own = handler.component.compare(from, Qt::CaseInsensitive) == 0;
        const QString source = replaceIdentifier(handler.source, from, to);
        if (!own && source == handler.source)
            continue;
        // A handler is addressed by component and event, so moving one takes two writes: its text
        // is emptied under the old name, then stored under the new. Clearing comes first so that
        // it cannot wipe the text just written.
        if (own)
            result = withEventCode(result, {handler.component, handler.event, QString()});
        result = withEventCode(result, {own ? to : handler.component, handler.event, source});
        updated << QStringLiteral("código %1.%2").arg(own ? to : handler.component, handler.event);
    }
    return result == stream ? std::nullopt : std::optional<QByteArray>(result);
}

} // namespace

// Copies the source piece by piece: a literal or comment whole, a word either kept or replaced,
// anything else one character at a time. Changing Label1 to Total turns `Label1.Caption :=
// 'Label1'` into `Total.Caption := 'Label1'`.
QString replaceIdentifier(const QString& source, const QString& from, const QString& to) {
    QString result;
    result.reserve(source.size());
    qsizetype i = 0;
    while (i < source.size()) {
        if (const qsizetype skipped = literalOrCommentLength(source, i)) {
            result += QStringView(source).mid(i, skipped);
            i += skipped;
        } else if (isWordCharacter(source[i])) {
            // Takes the whole run of word characters before comparing, so Label1 is not found
            // inside Label10 or Label1OnPrint.
            qsizetype end = i;
            while (end < source.size() && isWordCharacter(source[end]))
                ++end;
            const QStringView word = QStringView(source).mid(i, end - i);
            result += word.compare(from, Qt::CaseInsensitive) == 0 ? QStringView(to) : word;
            i = end;
        } else {
            result += source[i++];
        }
    }
    return result;
}

RenameOutcome renameItem(DesignDocument& document, ItemId id, const QString& name) {
    const ReportItem* item = document.item(id);
    if (!item)
        return {QStringLiteral("O objeto não existe mais."), {}};
    const QString old = item->objectName();
    // Compared with case, so a change of capitals alone goes on as a real rename.
    if (name == old)
        return {};
    if (QString refusal = refusalFor(document, *item, name); !refusal.isEmpty())
        return {refusal, {}};

    RenameOutcome outcome;
    QList<ValueChange> references;
    // A display name that the user set to something else is left alone, and one that is not stored
    // is not created.
    if (item->isStored("UserName") && item->userName().compare(old, Qt::CaseInsensitive) == 0)
        references.append({id, "UserName", {}, name});
    for (const ReportItem* other : document.report().items()) {
        for (const char* property : namingProperties) {
            // Only a stored property is compared, so objects without the reference get no new
            // value.
            if (other->isStored(property) &&
                other->value(property).toString().compare(old, Qt::CaseInsensitive) == 0) {
                references.append({other->id(), property, {}, name});
                outcome.updated << QStringLiteral("%1.%2").arg(other->objectName(),
                                                               QString::fromLatin1(property));
            }
        }
        if (other->className().compare(QString::fromLatin1(codeModuleClassName()),
                                       Qt::CaseInsensitive) == 0) {
            // renamedCode() adds the handlers it changes to `outcome.updated` itself; a null
            // result means there is nothing to write.
            if (const auto code = renamedCode(other->value("ProgramStream").toByteArray(), old,
                                              name, outcome.updated))
                references.append({other->id(), "ProgramStream", {}, *code});
        }
    }
    // The first change to the document; the references travel with the rename so that both form
    // one step.
    document.rename(id, name, references);
    return outcome;
}

} // namespace reportengine::designer
