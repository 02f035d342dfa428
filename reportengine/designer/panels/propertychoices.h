#pragma once

#include <QList>
#include <QString>

namespace reportengine {

class ReportItem;

namespace designer {

class DesignDocument;

// One entry of an enumeration's list: the stored value and what the user reads.
struct Choice {
    QString value;
    QString caption;
};
using Choices = QList<Choice>;

// The lists that depend on the layout, for the property editor.

// "The whole report" (stored as no value) and then every group of the
// report or child report the item belongs to, by name and break field.
Choices resetGroupChoices(const ReportItem& item);
// The fields of the pipeline that drives the group's report or child report.
Choices breakFieldChoices(const DesignDocument& document, const ReportItem& group);
// Nothing, then the other components of the item's band it may move below.
Choices shiftTargetChoices(const ReportItem& item);
// The symbologies of the item's class: linear ones or two-dimensional ones.
Choices barCodeTypeChoices(const ReportItem& item);

} // namespace designer
} // namespace reportengine
