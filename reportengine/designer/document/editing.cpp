/*
 * Carries out the designer's operations on components: copying, pasting, aligning and spacing.
 * Copying writes the components as children of a report in template text; pasting parses that
 * text, gives each object a fresh name, moves the copies into place and only then hands them to
 * the document. Aligning and spacing read the selection, work out target positions and pass them
 * to changeValues in one call, so each is one undo step. Positions and sizes are whole
 * micrometres.
 */
#include "reportengine/designer/document/editing.h"

#include "reportengine/error.h"
#include "reportengine/formats/templateformat.h"
#include "reportengine/model/report.h"
#include "reportengine/model/reportitem.h"

#include <QRect>

#include <algorithm>

namespace reportengine::designer {

namespace {

// "TppLabel" becomes "Label"; a class name without the prefix is used as it is.
QString baseNameOf(const QByteArray& className) {
    QString name = QString::fromUtf8(className);
    if (name.startsWith(u"Tpp"))
        name.remove(0, 3);
    return name;
}

// Fresh names for an object and everything inside it, none of them taken
// in the layout nor by the objects renamed before it. A stored UserName
// would repeat the original's, so it goes and the new name shows instead.
void rename(StreamObject& object, const DesignDocument& document, QStringList& given) {
    // The copies are not in the layout yet, so `given` must carry the names across calls. With
    // Label1 in the layout, two pasted labels become Label2 and Label3; without `given` both would
    // be Label2.
    const QString name = document.uniqueName(baseNameOf(object.className), given);
    given << name;
    object.name = name.toUtf8();
    std::erase_if(object.properties,
                  [](const StreamProperty& property) { return property.name == "UserName"; });
    for (StreamObject& child : object.children)
        rename(child, document, given);
}

// Unlike enclosingBand, this returns a band for itself. The result is null for null and for
// objects that stand in no band, such as the report.
const ReportItem* bandOf(const ReportItem* item) {
    if (!item || item->kind() == ItemKind::Band)
        return item;
    return enclosingBand(*item);
}

// Components inside a region hold positions relative to the band, not to the region, so they must
// move along with it. Objects of other kinds are passed over.
void shift(ReportItem& component, QPoint by) {
    QList<ReportItem*> moved = component.descendants();
    moved.prepend(&component);
    for (ReportItem* each : moved) {
        if (each->kind() != ItemKind::Component)
            continue;
        each->setValue("mmLeft", qint64(each->value("mmLeft").toInt() + by.x()));
        each->setValue("mmTop", qint64(each->value("mmTop").toInt() + by.y()));
    }
}

// Only an equal position and size counts; partial overlap is accepted. Components inside the
// band's regions are compared as well.
bool coversAnyExactly(const std::vector<std::unique_ptr<ReportItem>>& pasted,
                      const ReportItem& band) {
    for (const ReportItem* present : band.descendants()) {
        for (const auto& copy : pasted) {
            if (present->kind() == ItemKind::Component && geometryOf(*present) == geometryOf(*copy))
                return true;
        }
    }
    return false;
}

void placePasted(std::vector<std::unique_ptr<ReportItem>>& pasted, const ReportItem& band,
                 std::optional<QPoint> at) {
    QPoint by;
    if (at) {
        // The copies move as a group. With copies at (10000, 5000) and (30000, 2000), the bounds
        // start at (10000, 2000); for a target of (0, 0) the shift is (-10000, -2000), and they
        // land at (0, 3000) and (20000, 0).
        QRect bounds;
        for (const auto& copy : pasted)
            bounds = bounds.isNull() ? geometryOf(*copy) : bounds.united(geometryOf(*copy));
        by = *at - bounds.topLeft();
    } else {
        // A band too full of copies to find a free step gives up after a page's width.
        for (int steps = 0; steps < 100 && coversAnyExactly(pasted, band); ++steps) {
            // All copies take the step together, which keeps their layout. A component at (1000,
            // 1000) pasted twice gives copies at (3000, 3000) and then (5000, 5000), as the second
            // also has to pass the first. The limit of 100 steps is 200000 micrometres, or 200 mm.
            for (const auto& copy : pasted)
                shift(*copy, QPoint(pasteStep, pasteStep));
        }
        return;
    }
    for (const auto& copy : pasted)
        shift(*copy, by);
}

} // namespace

const ReportItem* enclosingBand(const ReportItem& item) {
    // The search starts at the parent, so a band is not its own enclosing band. An object without
    // a parent gives null.
    const ReportItem* band = item.parent();
    while (band && band->kind() != ItemKind::Band)
        band = band->parent();
    return band;
}

const ReportItem* owningReport(const ReportItem& item) {
    const ReportItem* up = &item;
    while (up && up->kind() != ItemKind::Report && up->kind() != ItemKind::ChildReport)
        up = up->parent();
    return up;
}

QRect geometryOf(const ReportItem& item) {
    return QRect(item.value("mmLeft").toInt(), item.value("mmTop").toInt(),
                 item.value("mmWidth").toInt(), item.value("mmHeight").toInt());
}

QString componentsMimeType() {
    return QStringLiteral("application/x-reportengine-components");
}

QByteArray copyComponents(const DesignDocument& document, const QList<ItemId>& ids) {
    StreamDocument copied;
    copied.root.className = "TppReport";
    // Bands and other objects that are not components are left out; if nothing remains, the result
    // is empty bytes rather than a template without content.
    for (const ReportItem* item : document.items(ids)) {
        if (item->kind() == ItemKind::Component)
            copied.root.children.push_back(item->toStream());
    }
    if (copied.root.children.empty())
        return {};
    return formatFor(TemplateForm::Text).write(copied);
}

bool pasteComponents(DesignDocument& document, const QByteArray& copied, ItemId band,
                     std::optional<QPoint> at) {
    StreamDocument parsed;
    try {
        // Bytes that are not a template make readTemplate throw, which is reported as false with
        // the document untouched.
        parsed = readTemplate(copied);
    } catch (const Error&) {
        return false; // not something we copied
    }
    QStringList given;
    std::vector<std::unique_ptr<ReportItem>> items;
    for (StreamObject& object : parsed.root.children) {
        const ClassInfo* info = classInfo(object.className);
        // Children of an unknown class or of another kind are skipped, so a template holding bands
        // pastes only the components directly under its report.
        if (!info || info->kind != ItemKind::Component)
            continue;
        // Renaming must come before the next line, which moves the record into the new item.
        rename(object, document, given);
        items.push_back(std::make_unique<ReportItem>(std::move(object)));
    }
    const ReportItem* target = document.item(band);
    if (items.empty() || !target)
        return false;
    // The copies are placed before they enter the document, so these writes need no undo command:
    // undoing the paste removes the copies altogether.
    placePasted(items, *target, at);
    // The index after the last child puts the copies in front of what the band already holds.
    document.insertItems(band, int(target->children().size()), std::move(items),
                         QStringLiteral("Colar"));
    return true;
}

// Goes through the selection in order and skips objects without a band, so a selected report does
// not hide a component selected after it.
ItemId targetBand(const DesignDocument& document, ItemId fallback) {
    for (const ReportItem* item : document.selectedItems()) {
        if (const ReportItem* band = bandOf(item))
            return band->id();
    }
    return fallback;
}

namespace {

// Keeps the order of the selection, which arrange() relies on for its anchor.
QList<ReportItem*> selectedComponents(const DesignDocument& document) {
    QList<ReportItem*> components;
    for (ReportItem* item : document.selectedItems()) {
        if (item->kind() == ItemKind::Component)
            components << item;
    }
    return components;
}

} // namespace

void arrange(DesignDocument& document, Arrangement arrangement) {
    const QList<ReportItem*> components = selectedComponents(document);
    if (components.size() < 2)
        return;
    // The first component selected is the anchor and does not change; the others follow it.
    const QRect anchor = geometryOf(*components.first());
    QList<ValueChange> changes;
    for (const ReportItem* item : components.mid(1)) {
        const QRect own = geometryOf(*item);
        // The old value is left empty because changeValues fills it in.
        auto change = [&](const char* property, int value) {
            changes.append({item->id(), QByteArray(property), {}, value});
        };
        switch (arrangement) {
        case Arrangement::AlignLeft:
            change("mmLeft", anchor.left());
            break;
        case Arrangement::AlignRight:
            // Computed from left plus width because QRect::right() is one less than that. With an
            // anchor at 10000 of width 30000, a component 25000 wide goes to 15000.
            change("mmLeft", anchor.left() + anchor.width() - own.width());
            break;
        case Arrangement::AlignTop:
            change("mmTop", anchor.top());
            break;
        case Arrangement::AlignBottom:
            change("mmTop", anchor.top() + anchor.height() - own.height());
            break;
        case Arrangement::CenterHorizontally:
            // With the same anchor, a component 20000 wide goes to 15000. One 40000 wide gives a
            // negative half difference and goes to 5000, standing out equally on both sides.
            change("mmLeft", anchor.left() + (anchor.width() - own.width()) / 2);
            break;
        case Arrangement::CenterVertically:
            change("mmTop", anchor.top() + (anchor.height() - own.height()) / 2);
            break;
        case Arrangement::SameWidth:
            change("mmWidth", anchor.width());
            break;
        case Arrangement::SameHeight:
            change("mmHeight", anchor.height());
            break;
        }
    }
    document.changeValues(changes, QStringLiteral("Alinhar"));
}

void distribute(DesignDocument& document, Qt::Orientation orientation) {
    QList<ReportItem*> components = selectedComponents(document);
    if (components.size() < 3)
        return;
    const bool across = orientation == Qt::Horizontal;
    auto start = [&](const ReportItem* item) {
        const QRect box = geometryOf(*item);
        return across ? box.left() : box.top();
    };
    auto length = [&](const ReportItem* item) {
        const QRect box = geometryOf(*item);
        return across ? box.width() : box.height();
    };
    // Order along the axis decides who is first and last, not the order of selection, which only
    // settles equal starts.
    std::stable_sort(components.begin(), components.end(),
                     [&](const ReportItem* a, const ReportItem* b) { return start(a) < start(b); });
    const ReportItem* last = components.last();
    int occupied = 0;
    for (const ReportItem* item : components)
        occupied += length(item);
    // The span runs to the end of the component that starts last, even if another one reaches
    // further.
    const int span = start(last) + length(last) - start(components.first());
    // For components 10000 wide at 0, 12000 and 50000, the span is 60000 and 30000 is occupied, so
    // each of the two gaps is 15000 and the middle one moves to 25000. The gap is negative when
    // they do not fit, and they then overlap evenly.
    const double gap = double(span - occupied) / double(components.size() - 1);
    QList<ValueChange> changes;
    double position = start(components.first());
    for (const ReportItem* item : components) {
        if (item != components.first() && item != last)
            changes.append(
                {item->id(), across ? "mmLeft" : "mmTop", {}, qint64(std::lround(position))});
        // The position stays a double and is rounded only when written, so rounding errors do not
        // add up along the row.
        position += length(item) + gap;
    }
    document.changeValues(changes, QStringLiteral("Distribuir"));
}

} // namespace reportengine::designer
