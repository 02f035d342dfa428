/*
 * Wraps a stored object tree as editable items and turns it back into a stored tree. The
 * constructor splits a record into its properties, which stay in the record, and its children,
 * which become owned items; toStream joins the two again. Reads look in the record first and fall
 * back to the class table, while setValue needs the class to declare the property. Items of an
 * unknown class can thus be read and saved but not changed through setValue.
 */
#include "reportengine/model/reportitem.h"

#include <algorithm>
#include <atomic>

namespace reportengine {

namespace {

// Ids start at 1, and the atomic counter keeps them distinct across threads.
quint64 nextItemId() {
    static std::atomic<quint64> counter{0};
    return ++counter;
}

} // namespace

ReportItem::ReportItem(StreamObject record, ReportItem* parent)
    : m_id(nextItemId()), m_class(reportengine::classInfo(record.className)), m_parent(parent) {
    // Children leave the record before it is stored, or toStream would write them twice.
    std::vector<StreamObject> children = std::move(record.children);
    record.children.clear();
    m_record = std::move(record);
    m_children.reserve(children.size());
    for (StreamObject& child : children)
        m_children.push_back(std::make_unique<ReportItem>(std::move(child), this));
}

ComponentType ReportItem::componentType() const {
    return m_class ? m_class->componentType : ComponentType::None;
}

// An empty stored UserName, or one that is not a string, also falls back to the object name.
QString ReportItem::userName() const {
    const StreamProperty* stored = m_record.property("UserName");
    if (stored && stored->value.isString() && !stored->value.bytes.isEmpty())
        return stored->value.toText();
    return objectName();
}

bool ReportItem::isStored(QByteArrayView property) const {
    return m_record.property(property.toByteArray()) != nullptr;
}

QVariant ReportItem::value(QByteArrayView property) const {
    if (const StreamProperty* stored = m_record.property(property.toByteArray()))
        return decodeValue(stored->value);
    const PropertyInfo* info = m_class ? m_class->property(property) : nullptr;
    return info ? info->defaultValue : QVariant();
}

bool ReportItem::setValue(QByteArrayView property, const QVariant& value) {
    const int tableIndex = m_class ? m_class->propertyIndex(property) : -1;
    if (tableIndex < 0)
        return false;
    const PropertyInfo& info = m_class->properties[std::size_t(tableIndex)];
    auto& properties = m_record.properties;
    const auto stored = std::find_if(properties.begin(), properties.end(), [&](const auto& p) {
        return QByteArrayView(p.name).compare(info.name, Qt::CaseInsensitive) == 0;
    });
    // Both values go through the same encoder, so what counts is the form that would be written,
    // not the QVariant type. A match also removes a property that was stored explicitly with its
    // default.
    const bool isDefault =
        encodeValue(info.kind, value) == encodeValue(info.kind, info.defaultValue);
    if (isDefault) {
        if (stored != properties.end())
            properties.erase(stored);
    } else if (stored != properties.end()) {
        // Keep the stored encoding when the value did not change.
        if (decodeValue(stored->value) != value)
            stored->value = encodeValue(info.kind, value);
    } else {
        properties.insert(properties.begin() + std::ptrdiff_t(insertionPoint(tableIndex)),
                          StreamProperty{info.name, encodeValue(info.kind, value)});
    }
    return true;
}

// Right after the last stored property the class declares earlier, so a
// file whose order differs from the table still gets a sensible place;
// failing that, before the first one declared later.
std::size_t ReportItem::insertionPoint(int tableIndex) const {
    // Say a class declares A, B, C and D in that order and C is new. With A and D stored, C goes
    // to index 1, between them; with D stored before A it goes to index 2, after A. Undeclared
    // properties have index -1 and sway neither choice; if nothing else is stored, C goes to the
    // end.
    const auto& properties = m_record.properties;
    std::optional<std::size_t> afterEarlier;
    std::optional<std::size_t> beforeLater;
    for (std::size_t i = 0; i < properties.size(); ++i) {
        const int other = m_class->propertyIndex(properties[i].name);
        if (other >= 0 && other < tableIndex)
            afterEarlier = i + 1;
        else if (other > tableIndex && !beforeLater)
            beforeLater = i;
    }
    return afterEarlier.value_or(beforeLater.value_or(properties.size()));
}

QList<ReportItem*> ReportItem::descendants() const {
    QList<ReportItem*> items;
    for (const auto& child : m_children) {
        items.append(child.get());
        items.append(child->descendants());
    }
    return items;
}

int ReportItem::indexOfChild(const ReportItem* child) const {
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i].get() == child)
            return int(i);
    }
    return -1;
}

void ReportItem::insertChild(std::size_t index, std::unique_ptr<ReportItem> child) {
    child->m_parent = this;
    index = std::min(index, m_children.size());
    m_children.insert(m_children.begin() + std::ptrdiff_t(index), std::move(child));
}

std::unique_ptr<ReportItem> ReportItem::takeChild(std::size_t index) {
    // at() throws on an index out of range before anything changes. The move leaves a null slot,
    // which the erase then drops.
    std::unique_ptr<ReportItem> child = std::move(m_children.at(index));
    m_children.erase(m_children.begin() + std::ptrdiff_t(index));
    child->m_parent = nullptr;
    return child;
}

QString ReportItem::dataPipelineName() const {
    // Only an identifier value names a pipeline; any other type reads as no name, which leaves the
    // item unbound.
    const StreamProperty* stored = m_record.property("DataPipeline");
    if (!stored || stored->value.type != ValueType::Ident)
        return {};
    return decodeName(stored->value.bytes);
}

StreamObject ReportItem::toStream() const {
    StreamObject object = m_record;
    object.children.reserve(m_children.size());
    for (const auto& child : m_children)
        object.children.push_back(child->toStream());
    return object;
}

} // namespace reportengine
