#pragma once

#include "reportengine/designer/document/designdocument.h"
#include "reportengine/designer/panels/propertychoices.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace reportengine::designer {

// The properties of the selected objects in sections (Posição, Texto, Fonte,
// Borda, Dados, Comportamento), each on one row shown only when every
// selected object has that property. A row shows the first object's value;
// a change goes to all of them as one command. Rows that change
// continuously (spin boxes, typing) merge into one undo step.
class PropertyEditor : public QWidget {
    Q_OBJECT
public:
    enum class Section { Position, Text, Font, Border, Data, Behaviour };

    explicit PropertyEditor(DesignDocument& document, QWidget* parent = nullptr);

    // The editing widget of a property's row (for keyboard focus and tests).
    QWidget* editorFor(QByteArrayView property) const;
    // The section box a property's row sits in.
    QGroupBox* sectionOf(QByteArrayView property) const;
    // Renames the one selected object under the report's name rules,
    // updating what refers to it; the panel tells what changed or why not.
    void rename(const QString& name);
    // What the last rename said: the refusal, or what else it updated.
    QString renameNote() const;
    // Stores the image file as the selected images' picture (one step).
    void loadPicture(const QString& path);

private:
    using Load = std::function<void(const ReportItem&)>;
    using ChoiceSource = std::function<Choices(const ReportItem&)>;

    struct Row {
        QList<QByteArray> properties; // all must be declared for the row to show
        Section section;
        QWidget* editor = nullptr;
        Load load;
    };
    struct SectionBox {
        QGroupBox* box = nullptr;
        QFormLayout* form = nullptr;
    };

    void buildRows();
    void refresh();
    void valuesChanged(const QList<ItemId>& items, const QList<QByteArray>& properties);
    bool rowApplies(const Row& row, const QList<ReportItem*>& items) const;
    std::optional<int> autoSizedWidth(const ReportItem& item, QByteArrayView property,
                                      const QVariant& value) const;
    void apply(QByteArrayView property, const QVariant& value, const QString& text,
               int mergeKey = 0);
    void applyEach(const std::function<QList<ValueChange>(ItemId)>& changesFor,
                   const QString& text);
    void addRow(Section section, const QString& label, QList<QByteArray> properties,
                QWidget* editor, Load load);
    int nextMergeKey() const;

    void addTextRow(Section section, const QString& label, const QByteArray& property,
                    bool continuous);
    void addLinesRow(const QString& label, const QByteArray& property);
    void addLengthRow(Section section, const QString& label, const QByteArray& property);
    void addIntegerRow(Section section, const QString& label, const QByteArray& property,
                       int minimum, int maximum);
    void addDecimalRow(Section section, const QString& label, const QByteArray& property,
                       double minimum, double maximum, const QString& suffix);
    void addBoolRow(Section section, const QString& label, const QByteArray& property);
    void addChoiceRow(Section section, const QString& label, const QByteArray& property,
                      const Choices& choices);
    void addChoiceRow(Section section, const QString& label, const QByteArray& property,
                      ChoiceSource source, bool editable = false);
    void addColorRow(Section section, const QString& label, const QByteArray& property);
    void addFontRow();
    void applyFont(const QFont& font);
    void addStyleRow(const QString& label, const QByteArray& property, const Choices& flags);
    void addBorderRow();
    void addPipelineRows();
    void addPictureRow();
    void addFormatRow();
    void addAlignmentRow();
    void addPaperRow();
    QWidget* buildNameRow();

    DesignDocument& m_document;
    QLabel* m_emptyNote;
    QWidget* m_nameRow = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QLabel* m_renameNote = nullptr;
    std::vector<SectionBox> m_sections;
    std::vector<Row> m_rows;
    bool m_loading = false;  // filling widgets from the model
    bool m_applying = false; // pushing a widget's change
};

} // namespace reportengine::designer
