/*
 * Undoable commands that change which parent holds a report object and where it stands among its
 * siblings. The first kind puts objects in and takes them out, with redo and undo as mirror
 * images, and owns an object for as long as it is out of the layout; the second kind takes objects
 * from their parents and inserts them under another. Parents and objects are looked up by id at
 * the moment of each change, so no pointer into the layout is kept between runs. After its changes
 * a command tells the document once that the structure is different.
 */
#include "reportengine/designer/commands/itemscommand.h"

#include "reportengine/model/report.h"
#include "reportengine/model/reportitem.h"

namespace reportengine::designer {

PlaceItemsCommand::PlaceItemsCommand(DesignDocument& document, ItemId parent, int index,
                                     std::vector<std::unique_ptr<ReportItem>> items,
                                     const QString& text)
    : QUndoCommand(text), m_document(document), m_inserts(true) {
    // The id is read before the move, because afterwards the slot owns the object and item is
    // empty. Three objects inserted from index 2 get the slots 2, 3 and 4.
    for (auto& item : items) {
        const ItemId id = item->id();
        m_slots.push_back({parent, index++, id, std::move(item)});
    }
}

PlaceItemsCommand::PlaceItemsCommand(DesignDocument& document, const QList<ItemId>& items,
                                     const QString& text)
    : QUndoCommand(text), m_document(document), m_inserts(false) {
    // In layout order, so taking out backwards and putting in forwards keeps
    // every recorded index right; an object whose ancestor goes too goes with it.
    QList<ReportItem*> chosen = document.items(items);
    for (ReportItem* item : document.report().items()) {
        if (!chosen.contains(item) || !item->parent())
            continue;
        // With a band and a label inside it both chosen, only the band gets a slot: taking it out
        // carries the label along, still its child.
        bool ancestorChosen = false;
        for (ReportItem* up = item->parent(); up; up = up->parent())
            ancestorChosen = ancestorChosen || chosen.contains(up);
        if (!ancestorChosen)
            m_slots.push_back(
                {item->parent()->id(), item->parent()->indexOfChild(item), item->id(), nullptr});
    }
}

// QUndoStack runs this when the command is pushed, so the constructors leave the layout as it is.
void PlaceItemsCommand::redo() {
    m_inserts ? putIn() : takeOut();
    m_document.notifyStructureChanged();
}

void PlaceItemsCommand::undo() {
    m_inserts ? takeOut() : putIn();
    m_document.notifyStructureChanged();
}

QList<ItemId> PlaceItemsCommand::itemIds() const {
    QList<ItemId> ids;
    for (const Slot& slot : m_slots)
        ids << slot.item;
    return ids;
}

void PlaceItemsCommand::putIn() {
    // Of A B C D with B and D out, B goes back to 1 and then D to 3. The other way round, D would
    // be asked into position 3 of a list of two.
    for (Slot& slot : m_slots) {
        if (ReportItem* parent = m_document.item(slot.parent))
            parent->insertChild(std::size_t(slot.index), std::move(slot.held));
    }
}

void PlaceItemsCommand::takeOut() {
    for (auto slot = m_slots.rbegin(); slot != m_slots.rend(); ++slot) {
        ReportItem* parent = m_document.item(slot->parent);
        ReportItem* item = m_document.item(slot->item);
        if (parent && item)
            slot->held = parent->takeChild(std::size_t(parent->indexOfChild(item)));
    }
}

ReparentItemsCommand::ReparentItemsCommand(DesignDocument& document, const QList<ItemId>& items,
                                           ItemId newParent, const QString& text, Place place)
    : QUndoCommand(text), m_document(document), m_newParent(newParent), m_place(place) {
    const QList<ReportItem*> chosen = document.items(items);
    // Walking the report's own list, not the ids as given, puts the moves in layout order whatever
    // order the user selected in; redo builds on that.
    for (ReportItem* item : document.report().items()) {
        if (chosen.contains(item) && item->parent())
            m_moves.push_back(
                {item->id(), item->parent()->id(), item->parent()->indexOfChild(item)});
    }
}

// Moved objects keep their order among themselves: at the end each goes
// in front of those moved before it (the last first), at the start each
// goes behind them (the first first).
void ReparentItemsCommand::redo() {
    if (m_place == Place::AtStart) {
        for (std::size_t i = 0; i < m_moves.size(); ++i)
            moveOne(m_moves[i], i);
    } else {
        // The test lowers i before the body runs, so the unsigned counter goes from the last move
        // down to 0 and stops without wrapping round.
        for (std::size_t i = m_moves.size(); i-- > 0;)
            moveOne(m_moves[i], m_moves.size() - 1 - i);
    }
    m_document.notifyStructureChanged();
}

void ReparentItemsCommand::moveOne(const Move& move, std::size_t movedBefore) {
    ReportItem* target = m_document.item(m_newParent);
    ReportItem* item = m_document.item(move.item);
    ReportItem* parent = m_document.item(move.oldParent);
    if (!target || !item || !parent)
        return;
    auto taken = parent->takeChild(std::size_t(parent->indexOfChild(item)));
    // The size is read after the object is out, so a move within one parent counts just the
    // others. Sending A and C of A B C D to the end puts C at 3 - 0 = 3, then A at 3 - 1 = 2,
    // which gives B D A C.
    const std::size_t size = target->children().size();
    const std::size_t index = m_place == Place::AtStart ? std::min(size, movedBefore)
                                                        : size - std::min(size, movedBefore);
    target->insertChild(index, std::move(taken));
}

void ReparentItemsCommand::undo() {
    ReportItem* target = m_document.item(m_newParent);
    for (const Move& move : m_moves) {
        ReportItem* item = m_document.item(move.item);
        ReportItem* parent = m_document.item(move.oldParent);
        if (!target || !item || !parent)
            continue;
        auto taken = target->takeChild(std::size_t(target->indexOfChild(item)));
        parent->insertChild(std::size_t(move.oldIndex), std::move(taken));
    }
    m_document.notifyStructureChanged();
}

} // namespace reportengine::designer
