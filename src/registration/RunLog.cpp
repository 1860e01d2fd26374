#include "registration/RunLog.h"

#include "registration/Decimal.h"

namespace pelnor {

namespace {

Text Digits(int number, std::size_t width) {
    Text text = DecimalText(static_cast<std::uint64_t>(number < 0 ? -number : number));
    if (text.size() < width) text.insert(0, width - text.size(), u'0');
    return text;
}

// "0.251 s"
Text Seconds(std::uint64_t ms) {
    return DecimalText(ms / 1000) + u"." + Digits(static_cast<int>(ms % 1000), 3) + u" s";
}

Text CopyText(const ComponentRecord& record) {
    switch (record.copy) {
        case CopyDone::AlreadyThere: return u"already in the system folder";
        case CopyDone::Copied: return u"copied into the system folder";
        case CopyDone::TakenBack: return u"copied into the system folder and removed again";
        case CopyDone::NotCopied: break;
    }
    return u"not copied: " + record.notCopiedWhy;
}

Text ServerText(const ComponentRecord& record) {
    switch (record.server) {
        case ServerDone::None: return u"no registration server started";
        case ServerDone::NotStarted: return u"its registration server could not be started";
        case ServerDone::Ended: break;
        case ServerDone::StillRunning: return u"its registration server still running after " + Seconds(record.serverMs);
        case ServerDone::Lost: return u"its registration server could not be followed";
    }
    return u"its registration server ended with exit code " + DecimalText(record.exitCode) + u" after " +
           Seconds(record.serverMs);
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
    const int offset = time.utcOffsetMinutes;
    return Digits(time.year, 4) + u"-" + Digits(time.month, 2) + u"-" + Digits(time.day, 2) + u"T" +
           Digits(time.hour, 2) + u":" + Digits(time.minute, 2) + u":" + Digits(time.second, 2) + u"." +
           Digits(time.millisecond, 3) + (offset < 0 ? u"-" : u"+") + Digits(offset / 60, 2) + u":" +
           Digits(offset % 60, 2);
}

std::string LogLine(const LocalTime& time, const Text& event) {
    // A line break inside an event (a system message may end in one) would
    // start a line without a time.
    Text flat = event;
    for (char16_t& c : flat) {
        if (c == u'\r' || c == u'\n') c = u' ';
    }
    while (!flat.empty() && flat.back() == u' ') flat.pop_back();
    return Utf8(TimeStamp(time) + u" " + flat) + "\r\n";
}

Text ComponentEvent(const ComponentRecord& record) {
    return record.name + u": " + CopyText(record) + u"; " + ServerText(record) + u"; " +
           (record.failure ? u"Failed: " + *record.failure : Text(u"Done"));
}

void RunLog::Header(const LogHeader& header) {
    Event(u"Pelnor " + header.version + u" started" + (header.silent ? u", silent" : u", with its window"));
    Event(u"Folder: " + header.folder);
    Event(u"System folder: " + header.systemFolder);
    Event(u"Elevated: " + (header.elevated ? Text(*header.elevated ? u"yes" : u"no") : Text(u"unknown")));
    Event(u"Windows: " + header.system);
    Event(u"Command line: " + header.commandLine);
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
    Event(u"Finished: " + DecimalText(components_) + u" components, " + DecimalText(components_ - failed_) +
          u" registered, " + DecimalText(failed_) + u" failed; exit code " + DecimalText(static_cast<std::uint64_t>(exitCode)));
}

}  // namespace pelnor
