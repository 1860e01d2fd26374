#pragma once

#include <cstddef>

namespace pelnor {

// The controls of frmPelnor whose size and place the layout sets.
enum class Control { List1, Command1, Command2, lblHomepage, ImgHomepage };

// Fixed child-window IDs of frmPelnor's controls; the end-to-end driver finds
// the controls by them.
enum ControlId : int {
    kIdList1 = 101,
    kIdCommand1 = 102,
    kIdCommand2 = 103,
    kIdLblHomepage = 104,
    kIdImgHomepage = 105,
};

// The number of values of Control, which index per-control tables.
constexpr std::size_t kControlCount = 5;

constexpr ControlId IdOf(Control control) {
    switch (control) {
        case Control::List1: return kIdList1;
        case Control::Command1: return kIdCommand1;
        case Control::Command2: return kIdCommand2;
        case Control::lblHomepage: return kIdLblHomepage;
        case Control::ImgHomepage: return kIdImgHomepage;
    }
    return kIdList1;
}

}  // namespace pelnor
