#pragma once

#include "reportengine/layout/page.h"
#include "reportengine/layout/textmetrics.h"
#include "reportengine/model/classtable.h"

#include <QImage>
#include <QStringList>

#include <vector>

namespace reportengine {

class PrintState;
class ReportItem;

// What a component prints that its stored look does not say: the text of a
// text component (formatted, after the run's events), the data of a bar
// code or a data check box, or the file of a data image or data rich text.
struct ComponentContent {
    QString text;
    QByteArray data;
};

// The draw commands of one component whose box is `box` (page
// coordinates, thousandths of a millimetre), appended to `out`. The page
// layout and the design page both draw components through this, so the
// design page shows what prints. Properties are read through `state`.
// A Region's own frame only: its components are drawn one by one.
void componentCommands(const ReportItem& component, const QRect& box,
                       const ComponentContent& content, const PrintState& state,
                       std::vector<DrawCommand>& out);

// The lines a text component prints in a box `width` wide (memos always
// wrap, other texts when WordWrap is set).
std::vector<WrappedLine> componentLines(const ReportItem& component, const QString& text, int width,
                                        const PrintState& state);
// The height that holds every line a text component prints.
int textHeight(const ReportItem& component, const QString& text, int width,
               const PrintState& state);

bool isTextComponent(ComponentType type);
bool isRichText(ComponentType type);
// The RTF a rich text component prints: its own text, or its field's bytes.
QByteArray richTextOf(const ReportItem& component, const ComponentContent& content,
                      const PrintState& state);
// The height that holds the whole of a rich text component's text.
int richTextHeight(const ReportItem& component, const ComponentContent& content, int width,
                   const PrintState& state);
bool wrapsText(const ReportItem& component, const PrintState& state);

// Whether the engine's painters draw components of this type. Components
// they cannot draw print as a hatched box naming their class and are
// listed in the run's messages.
bool engineDraws(ComponentType type);
// The run's message for the classes of the components not printed.
QString notPrintedMessage(const QStringList& classNames);

// A picture's own size in thousandths of a millimetre, from its stored
// resolution (96 dots per inch when it has none).
QSize naturalImageSize(const QByteArray& imageFile);
QSize naturalImageSize(const QImage& image);

} // namespace reportengine
