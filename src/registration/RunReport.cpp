#include "registration/RunReport.h"

#include <algorithm>

#include "registration/Decimal.h"

namespace pelnor {

namespace {

const Text kAllRegistered = u"All selected OCX Components were Registered successfuly. That's it ... closing!";
const Text kKeptHeading = u"Kept in the system folder, because a file of that name was already there:";
const Text kRightsAdvice =
    u"Windows did not let Pelnor write to the system folder. Start Pelnor again with \"Run as administrator\".";

// A component line may wrap once in the box, so each is given two lines.
constexpr std::int32_t kLinesPerComponent = 2;

// Lines of text that the message needs besides its component lines: the
// first text (two lines, wrapped), a "more" line per list, and the blank line
// and two lines of each added paragraph.
std::int32_t FixedLines(const RunSummary& summary) {
    std::int32_t lines = 2;
    if (!summary.failures.empty()) lines += 1;
    if (!summary.keptOlder.empty()) lines += 1 + 2 + 1;
    if (summary.rightsAdvice) lines += 1 + 2;
    return lines;
}

void AppendLines(Text& text, const std::vector<ReportLine>& lines, std::size_t shown) {
    for (std::size_t i = 0; i < shown; ++i) text += u"\n" + lines[i].name + lines[i].build + u": " + lines[i].text;
    if (shown < lines.size()) text += u"\n\u2026 and " + DecimalText(lines.size() - shown) + u" more.";
}

// Both builds of one component may have failed, each with its line.
std::size_t ComponentCount(const std::vector<ReportLine>& lines) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == 0 || lines[i].name != lines[i - 1].name) ++count;
    }
    return count;
}

}  // namespace

Text ClosingMessage(const RunSummary& summary, std::int32_t lineCapacity) {
    const std::int32_t room = std::max<std::int32_t>(lineCapacity - FixedLines(summary), 0) / kLinesPerComponent;
    // Never less than one line of each list, so that each says what it is;
    // the kept list's line comes out of the failures' share.
    const std::size_t lists = (summary.failures.empty() ? 0 : 1) + (summary.keptOlder.empty() ? 0 : 1);
    const std::size_t budget =
        std::clamp<std::size_t>(static_cast<std::size_t>(room), std::max<std::size_t>(lists, 1), kMaxComponentLines);
    const std::size_t failuresShown =
        std::min(summary.failures.size(), budget - (summary.keptOlder.empty() ? 0 : 1));
    const std::size_t keptShown = std::min(summary.keptOlder.size(), budget - failuresShown);

    Text text;
    if (summary.failures.empty()) {
        text = kAllRegistered;
    } else {
        text = DecimalText(ComponentCount(summary.failures)) + u" of " + DecimalText(summary.selected) +
               u" selected OCX Components could not be registered:";
        AppendLines(text, summary.failures, failuresShown);
    }
    if (!summary.keptOlder.empty()) {
        text += u"\n\n" + kKeptHeading;
        AppendLines(text, summary.keptOlder, keptShown);
    }
    if (summary.rightsAdvice) text += u"\n\n" + kRightsAdvice;
    return text;
}

std::optional<Text> OlderVersionNote(const std::optional<FileVersion>& there,
                                     const std::optional<FileVersion>& delivered) {
    if (!there || !delivered || !(*there < *delivered)) return std::nullopt;
    return u"version " + VersionText(*there) + u" there, " + VersionText(*delivered) + u" delivered";
}

}  // namespace pelnor
