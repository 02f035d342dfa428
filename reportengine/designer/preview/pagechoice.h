#pragma once

#include "reportengine/layout/page.h"

#include <vector>

namespace reportengine::designer {

// One printed text line that holds what was searched for.
struct TextMatch {
    int page = 0;    // 0-based
    int command = 0; // index into the page's commands
    friend bool operator==(const TextMatch&, const TextMatch&) = default;
};

// Every text line of the pages from `fromPage` on that contains `needle`,
// ignoring case, in page order; nothing for an empty needle.
std::vector<TextMatch> findText(const std::vector<Page>& pages, const QString& needle,
                                std::size_t fromPage = 0);

// What the print dialog was left asking for.
struct PrintChoice {
    enum class Range { All, PageRange, CurrentPage };
    Range range = Range::All;
    int from = 0; // 1-based, PageRange only
    int to = 0;
    int current = 0; // 0-based, CurrentPage only
    int copies = 1;  // repeated here when the printer cannot make copies itself
    bool collate = true;
};

// The 0-based pages to send to the printer, in order: the range cut to the
// pages there are, each copy whole when collated, each page repeated when not.
std::vector<int> pagesToPrint(const PrintChoice& choice, int pageCount);

} // namespace reportengine::designer
