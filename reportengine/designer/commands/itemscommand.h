#pragma once

#include "reportengine/designer/document/designdocument.h"

#include <QUndoCommand>

#include <memory>
#include <vector>

namespace reportengine::designer {

// Puts objects into the layout or takes them out. While an object is out
// of the layout the command holds it, so its id, its stored record and its
// own children come back unchanged.
class PlaceItemsCommand : public QUndoCommand {
public:
    // Inserting new objects under `parent`, from `index` on.
    PlaceItemsCommand(DesignDocument& document, ItemId parent, int index,
                      std::vector<std::unique_ptr<ReportItem>> items, const QString& text);
    // Removing objects that are in the layout now.
    PlaceItemsCommand(DesignDocument& document, const QList<ItemId>& items, const QString& text);

    void redo() override;
    void undo() override;

    QList<ItemId> itemIds() const;

private:
    struct Slot {
        ItemId parent = 0;
        int index = 0;
        ItemId item = 0;
        std::unique_ptr<ReportItem> held; // set while the object is out of the layout
    };

    void putIn();
    void takeOut();

    DesignDocument& m_document;
    std::vector<Slot> m_slots; // in layout order
    bool m_inserts;
};

// Moves objects to the end (or the start) of a parent, keeping their ids and
// records: a component dragged to another band, or brought to the front of
// its own band (drawn last) or sent to the back (drawn first).
class ReparentItemsCommand : public QUndoCommand {
public:
    enum class Place { AtEnd, AtStart };

    ReparentItemsCommand(DesignDocument& document, const QList<ItemId>& items, ItemId newParent,
                         const QString& text, Place place = Place::AtEnd);

    void redo() override;
    void undo() override;

private:
    struct Move {
        ItemId item = 0;
        ItemId oldParent = 0;
        int oldIndex = 0;
    };

    DesignDocument& m_document;
    void moveOne(const Move& move, std::size_t movedBefore);

    std::vector<Move> m_moves; // in layout order
    ItemId m_newParent;
    Place m_place;
};

} // namespace reportengine::designer
