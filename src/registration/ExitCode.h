#pragma once

namespace pelnor {

// How a start of Pelnor ended.
enum class Outcome {
    AllRegistered,   // also when everything was already in place
    SomeFailed,
    Refused,         // the start refused to run: no components, no system folder, too many, no log
    AlreadyRunning,  // another Pelnor is running
    BadCommandLine,
    OnRequest,       // "Exit", the window closed, or the help shown
};

// A silent run answers in the Windows Installer's codes, which deployment
// systems read by default (1618 is one they retry on); the window keeps its
// 0 and 1, apart from a bad command line.
constexpr int ExitCodeFor(Outcome outcome, bool silent) {
    switch (outcome) {
        case Outcome::AllRegistered:
        case Outcome::OnRequest: return 0;
        case Outcome::BadCommandLine: return 1639;
        case Outcome::AlreadyRunning: return silent ? 1618 : 1;
        case Outcome::SomeFailed:
        case Outcome::Refused: break;
    }
    return silent ? 1603 : 1;
}

}  // namespace pelnor
