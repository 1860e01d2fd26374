#include "registration/RunLog.h"

#include "registration/Decimal.h"
#include "registration/Joined.h"

namespace pelnor {

namespace {

// Writes `value` in `width` digits at `at`.
void PutDigits(char16_t* at, unsigned value, int width) {
    for (int place = width - 1; place >= 0; --place, value /= 10) at[place] = static_cast<char16_t>(u'0' + value % 10);
}

// "0.251 s"
Text Seconds(std::uint64_t ms) {
    char16_t fraction[] = u".000 s";
    PutDigits(fraction + 1, static_cast<unsigned>(ms % 1000), 3);
    return Joined({DecimalText(ms / 1000), fraction});
}

Text CopyText(const ComponentRecord& record) {
    switch (record.copy) {
        case CopyDone::AlreadyThere: return Joined({u"already in ", record.folder});
        case CopyDone::Copied: return Joined({u"copied into ", record.folder});
        case CopyDone::TakenBack: return Joined({u"copied into ", record.folder, u" and removed again"});
        case CopyDone::NotCopied: break;
    }
    return Joined({u"not copied: ", record.notCopiedWhy});
}

Text ServerText(const ComponentRecord& record) {
    switch (record.server) {
        case ServerDone::None: return u"no registration server started";
        case ServerDone::NotStarted: return u"its registration server could not be started";
        case ServerDone::Ended: break;
        case ServerDone::StillRunning:
            return Joined({u"its registration server still running after ", Seconds(record.serverMs)});
        case ServerDone::Lost: return u"its registration server could not be followed";
    }
    return Joined({u"its registration server ended with exit code ", DecimalText(record.exitCode), u" after ",
                   Seconds(record.serverMs)});
}

}  // namespace

std::string Utf8(const Text& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if (c < 0x800) {
            bytes += static_cast<char>(0xC0 | (c >> 6));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            bytes += static_cast<char>(0xE0 | (c >> 12));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (c >> 18));
            bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return bytes;
}

Text TimeStamp(const LocalTime& time) {
    char16_t text[] = u"0000-00-00T00:00:00.000+00:00";
    PutDigits(text, static_cast<unsigned>(time.year), 4);
    PutDigits(text + 5, static_cast<unsigned>(time.month), 2);
    PutDigits(text + 8, static_cast<unsigned>(time.day), 2);
    PutDigits(text + 11, static_cast<unsigned>(time.hour), 2);
    PutDigits(text + 14, static_cast<unsigned>(time.minute), 2);
    PutDigits(text + 17, static_cast<unsigned>(time.second), 2);
    PutDigits(text + 20, static_cast<unsigned>(time.millisecond), 3);
    const int offset = time.utcOffsetMinutes;
    const unsigned distance = static_cast<unsigned>(offset < 0 ? -offset : offset);
    text[23] = offset < 0 ? u'-' : u'+';
    PutDigits(text + 24, distance / 60, 2);
    PutDigits(text + 27, distance % 60, 2);
    return text;
}

std::string LogLine(const LocalTime& time, const Text& event) {
    // A line break inside an event (a system message may end in one) would
    // start a line without a time.
    Text flat = event;
    for (char16_t& c : flat) {
        if (c == u'\r' || c == u'\n') c = u' ';
    }
    while (!flat.empty() && flat.back() == u' ') flat.pop_back();
    return Utf8(Joined({TimeStamp(time), u" ", flat})) + "\r\n";
}

Text ComponentEvent(const ComponentRecord& record) {
    return Joined({record.name, record.build, u": ", CopyText(record), u"; ", ServerText(record), u"; ",
                   record.failure ? u"Failed: " : u"Done", record.failure ? *record.failure : Text()});
}

void RunLog::Header(const LogHeader& header) {
    Event(Joined({u"Pelnor ", header.version, header.silent ? u" started, silent" : u" started, with its window"}));
    Event(Joined({u"Folder: ", header.folder}));
    Event(Joined({u"System folder: ", header.systemFolder}));
    Event(Joined({u"Elevated: ", !header.elevated ? u"unknown" : *header.elevated ? u"yes" : u"no"}));
    Event(Joined({u"Windows: ", header.system}));
    Event(Joined({u"Command line: ", header.commandLine}));
}

void RunLog::Event(const Text& event) {
    if (!file_) return;
    try {
        file_->Append(LogLine(clock_->ReadLocalTime(), event));
    } catch (const PlatformError&) {
    }
}

void RunLog::Component(const ComponentRecord& record) {
    ++components_;
    if (record.failure) ++failed_;
    Event(ComponentEvent(record));
}

void RunLog::Finished(int exitCode) {
    Event(Joined({u"Finished: ", DecimalText(components_), u" components, ", DecimalText(components_ - failed_),
                  u" registered, ", DecimalText(failed_), u" failed; exit code ",
                  DecimalText(static_cast<std::uint64_t>(exitCode))}));
}

}  // namespace pelnor
