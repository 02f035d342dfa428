#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariant>

namespace reportengine {

class Pipeline;
class ReportItem;

// What one run of a report knows beyond its stored layout: property values
// set while it prints (by calculation code: a caption, a visibility, a font,
// a variable's value), where the page layout stands (page, rows), and the
// messages the run leaves for the user. The page layout reads every property
// it prints through value(), so a value set here prints instead of the
// stored one.
class PrintState {
public:
    // The value set during this run, else the stored one (or the class
    // default, as ReportItem::value gives it). Stored values are read once
    // per pass: a layout does not change while it prints.
    QVariant value(const ReportItem& item, QByteArrayView property) const;
    void setValue(const ReportItem& item, QByteArrayView property, const QVariant& value);
    // Forgets what the run set on one property, so the stored value shows again.
    void resetValue(const ReportItem& item, QByteArrayView property);
    // Forgets every value set, as at the start of a pass.
    void clearValues();

    // The page number as printed (it restarts where a group resets it), and
    // the number of pages: 0 until the first pass of a run has counted them.
    int pageNumber() const { return m_pageNumber; }
    void setPageNumber(int number) { m_pageNumber = number; }
    int pageCount() const { return m_pageCount; }
    void setPageCount(int count) { m_pageCount = count; }
    QDateTime printTime() const { return m_printTime; }
    void setPrintTime(const QDateTime& time) { m_printTime = time; }

    // The record of `pipeline` the layout is on (0 before its first record).
    int currentRow(const Pipeline* pipeline) const { return m_rows.value(pipeline, 0); }
    void setCurrentRow(const Pipeline* pipeline, int row) { m_rows.insert(pipeline, row); }
    // The value of `field` in the current record of `pipeline`.
    QVariant fieldValue(Pipeline* pipeline, const QString& field) const;

    // Messages for the user, once each, in the order they first came
    // (components not printed, bar code data a symbology refuses, messages
    // shown by calculation code).
    const QStringList& messages() const { return m_messages; }
    void addMessage(const QString& message);

private:
    using Key = std::pair<const ReportItem*, QByteArray>;
    // Stored values already read, by item and by the address of the name
    // asked for (names are literals; the name kept beside the value guards
    // against an address reused for another name).
    struct StoredValue {
        QByteArray name;
        QVariant value;
    };
    using StoredKey = std::pair<const void*, const void*>;
    const QVariant& storedValue(const ReportItem& item, QByteArrayView property) const;

    QHash<Key, QVariant> m_values;
    // Items something was set on: most components of a run with code have
    // nothing set, and a look-up by item alone spares hashing the name.
    QSet<const ReportItem*> m_itemsWithValues;
    mutable QHash<StoredKey, StoredValue> m_stored;
    QHash<const Pipeline*, int> m_rows;
    QStringList m_messages;
    QDateTime m_printTime;
    int m_pageNumber = 0;
    int m_pageCount = 0;
};

} // namespace reportengine
