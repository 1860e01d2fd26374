#pragma once

// Resource IDs shared by Pelnor.rc and the code; plain macros because the
// resource compiler reads only the preprocessor.

// The application icon: group 1, the program file's and the window's icon.
#define IDI_PELNOR 1
// Its four images, in the group's order.
#define IDI_PELNOR_32_24BIT 30001
#define IDI_PELNOR_16_24BIT 30002
#define IDI_PELNOR_32_32BIT 30003
#define IDI_PELNOR_16_32BIT 30004

// The pointing hand over the home-page link.
#define IDC_HAND_POINTER 101
// The globe beside the link, 16 x 16 with 256 colours.
#define IDI_GLOBE 102
