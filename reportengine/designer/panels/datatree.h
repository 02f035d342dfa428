#pragma once

#include <QTreeWidget>

namespace reportengine::designer {

class DesignDocument;

// The pipelines the designer offers, under their display names, each with
// the fields of its source while that is open. Fields are dragged from here
// onto a band.
class DataTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit DataTree(DesignDocument& document, QWidget* parent = nullptr);

    void reload(); // pipelines and fields as they are now

Q_SIGNALS:
    // A field chosen without dragging: double click or Enter.
    void fieldChosen(const QString& pipeline, const QString& field);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    QStringList mimeTypes() const override;

private:
    DesignDocument& m_document;
};

} // namespace reportengine::designer
