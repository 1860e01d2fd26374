#pragma once

namespace pelnor {

// Where a Click of Command1 stands, and whether a close of the window waits
// for it. The window owns one and hands it to the Click and to its other
// handlers: a click that reaches the button while a run is under way (a
// message handled by the yield or during a wait) must not start a second walk
// over entries that the first one is marking.
class RunStage {
public:
    // No Click is under way, one is in its first yield, or one is past that
    // yield until the program ends or the Click returns.
    enum class Step { None, Yield, UnderWay };

    Step Current() const noexcept { return step_; }
    // A close of the window or "Exit" that comes during a Click waits for it:
    // a run then shows its closing message and ends the program with its
    // status as usual; after the first yield or the nothing-ticked warning
    // the program ends then, with nothing done.
    void RequestEnd() noexcept { endRequested_ = true; }
    bool EndRequested() const noexcept { return endRequested_; }

    // Holds the stage of one Click for as long as it lives.
    class Hold {
    public:
        explicit Hold(RunStage& stage) noexcept : stage_(stage) {
            stage_.step_ = Step::Yield;
            stage_.endRequested_ = false;
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { stage_.step_ = Step::None; }

        void PastTheYield() noexcept { stage_.step_ = Step::UnderWay; }

    private:
        RunStage& stage_;
    };

private:
    Step step_ = Step::None;
    bool endRequested_ = false;
};

}  // namespace pelnor
