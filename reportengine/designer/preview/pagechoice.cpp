/*
 * Works out, apart from any widget, where a text occurs in laid-out pages and which pages a print
 * job sends in which order.
 */
#include "reportengine/designer/preview/pagechoice.h"

#include <algorithm>

namespace reportengine::designer {

std::vector<TextMatch> findText(const std::vector<Page>& pages, const QString& needle,
                                std::size_t fromPage) {
    std::vector<TextMatch> matches;
    if (needle.isEmpty())
        return matches;
    for (std::size_t page = fromPage; page < pages.size(); ++page) {
        const auto& commands = pages[page].commands;
        for (std::size_t index = 0; index < commands.size(); ++index) {
            const DrawCommand& command = commands[index];
            // A command gives one match however often the needle occurs in it.
            if (command.kind == DrawCommand::Kind::Text &&
                command.text.contains(needle, Qt::CaseInsensitive))
                matches.push_back({int(page), int(index)});
        }
    }
    return matches;
}

std::vector<int> pagesToPrint(const PrintChoice& choice, int pageCount) {
    int first = 0;
    int last = pageCount - 1;
    // Of 5 pages, from 2 to 9 gives first 1 and last min(4, 8) = 4; a from of 0 keeps all pages.
    if (choice.range == PrintChoice::Range::PageRange && choice.from > 0) {
        first = choice.from - 1;
        // A range with no end, or one past the last page, stops at the last page.
        if (choice.to > 0)
            last = std::min(last, choice.to - 1);
    } else if (choice.range == PrintChoice::Range::CurrentPage) {
        first = last = choice.current;
    }
    std::vector<int> pages;
    // Covers an empty report, where last is -1, a range starting past the end and a current page
    // that does not exist.
    if (first < 0 || first > last || last >= pageCount)
        return pages;
    const int copies = std::max(choice.copies, 1);
    // Two copies of pages 0 and 1 come out as 0, 1, 0, 1 when collated and as 0, 0, 1, 1 when not.
    if (choice.collate) {
        for (int copy = 0; copy < copies; ++copy)
            for (int page = first; page <= last; ++page)
                pages.push_back(page);
    } else {
        for (int page = first; page <= last; ++page)
            pages.insert(pages.end(), std::size_t(copies), page);
    }
    return pages;
}

} // namespace reportengine::designer
