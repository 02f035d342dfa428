#pragma once

#include "reportengine/designer/document/designdocument.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QFormLayout;

namespace reportengine::designer {

// The properties of the selected objects, each on one row shown only when
// every selected object has that property. A row shows the first object's
// value; a change goes to all of them as one command. Rows that change
// continuously (spin boxes, typing) merge into one undo step.
class PropertyEditor : public QWidget {
    Q_OBJECT
public:
    explicit PropertyEditor(DesignDocument& document, QWidget* parent = nullptr);

    // The editing widget of a property's row (for keyboard focus and tests).
    QWidget* editorFor(QByteArrayView property) const;
    // Stores the image file as the selected images' picture (one step).
    void loadPicture(const QString& path);

private:
    struct Row {
        QList<QByteArray> properties; // all must be declared for the row to show
        QWidget* label = nullptr;
        QWidget* editor = nullptr;
        std::function<void(const ReportItem&)> load;
    };

    void refresh();
    void valuesChanged(const QList<ItemId>& items, const QList<QByteArray>& properties);
    bool rowApplies(const Row& row, const QList<ReportItem*>& items) const;
    std::optional<int> autoSizedWidth(const ReportItem& item, QByteArrayView property,
                                      const QVariant& value) const;
    void apply(QByteArrayView property, const QVariant& value, const QString& text,
               int mergeKey = 0);
    void addRow(const QString& label, QList<QByteArray> properties, QWidget* editor,
                std::function<void(const ReportItem&)> load);

    void addTextRow(const QString& label, const QByteArray& property, bool continuous);
    void addLinesRow(const QString& label, const QByteArray& property);
    void addLengthRow(const QString& label, const QByteArray& property);
    void addIntegerRow(const QString& label, const QByteArray& property, int minimum, int maximum);
    void addBoolRow(const QString& label, const QByteArray& property);
    void addChoiceRow(const QString& label, const QByteArray& property,
                      const QList<std::pair<QString, QString>>& choices);
    void addColorRow(const QString& label, const QByteArray& property);
    void addFontRow();
    void addStyleRow(const QString& label, const QByteArray& property,
                     const QList<std::pair<QString, QString>>& flags);
    void addBorderRow();
    void addPipelineRows();
    void addPictureRow();

    DesignDocument& m_document;
    QFormLayout* m_form;
    QWidget* m_emptyNote;
    std::vector<Row> m_rows;
    bool m_loading = false;  // filling widgets from the model
    bool m_applying = false; // pushing a widget's change
};

} // namespace reportengine::designer
