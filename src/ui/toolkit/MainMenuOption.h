#pragma once
// What the main menu asks the main component to do.

enum MainMenuOption : int
{
    CHANNEL_ASSIGNMENT = 1,
    OPEN_SYSTEM_MIXER = 2, ///< not offered; no action
    PREFERENCES = 3,
    AVAILABLE_FIRMWARE = 4,
    ABOUT = 5,
};
