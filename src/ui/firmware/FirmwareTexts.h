/*
 * Holds the texts that the firmware window, its rows, its confirmation alerts and its wireless
 * warning put on screen. They are plain compile-time constants used directly by the drawing and
 * button code, so a change here shows at once wherever the constant is used. A few depend on how
 * they are used: one is joined to others, one is matched by value, and one is not ASCII.
 */
#pragma once
// The firmware window's texts. They are fixed English and not looked up in the translation table.

namespace plexo::firmwaretext {

inline constexpr const char* kIdleTitle = "Available Firmware Updates";
inline constexpr const char* kIdleSubtitle = "You may connect additional devices to check for updates.";
// Begins with a space because it is appended to one of the job names: kJobBackUp gives "Backup in
// Progress".
inline constexpr const char* kBusySuffix = " in Progress";
inline constexpr const char* kBusySubtitle = "Please do not unplug any of your devices";
inline constexpr const char* kJobUpdate = "Update";
inline constexpr const char* kJobBackUp = "Backup";
inline constexpr const char* kJobFactoryReset = "Factory Reset";
inline constexpr const char* kUpdateAll = "Update All";
inline constexpr const char* kClose = "Close";

inline constexpr const char* kUpdate = "Update";
inline constexpr const char* kRetry = "Retry";
inline constexpr const char* kBackUpAndUpdate = "Backup & Update";
inline constexpr const char* kNotConnected = "Not connected";
inline constexpr const char* kBackUpError = "Backup error";
inline constexpr const char* kCouldNotUpdate = "Could Not Update";
inline constexpr const char* kCheckingBattery = "Checking Battery";
inline constexpr const char* kBatteryLow = "Battery <5%";
inline constexpr const char* kWarningReady = "I have my wireless devices ready";
inline constexpr const char* kWarningNotReady = "I don't have all of my devices";
inline constexpr const char* kWarningGoBack = "Go Back";
inline constexpr const char* kWarningContinue = "Continue Anyway";
inline constexpr const char* kWarningAskText
    = "All TALO wireless devices will need to be on the latest firmware versions to work correctly together.";
inline constexpr const char* kWarningAskHint = "You may connect them all now, or update them all individually.";
inline constexpr const char* kWarningTitle = "This may cause compatibility problems";
inline constexpr const char* kWarningText = "Wireless devices that are not all updated to the latest firmware "
                                            "version may cause unexpected behaviour.";
inline constexpr const char* kAreYouSure = "Are you sure?";
inline constexpr const char* kNo = "No";
// The alert's look compares button texts with the literal "Yes" to colour this one red, so the two
// must change together.
inline constexpr const char* kYes = "Yes";
// FirmwareUpdateComponent::Confirm picks this question or the next one, depending on whether a
// back-up was asked for.
inline constexpr const char* kEraseQuestion = "This will permanently delete all recordings saved on the device.";
inline constexpr const char* kBackUpQuestion
    = "This will backup recordings to the desktop and then delete all recordings saved on the device.";
// These are raw UTF-8 bytes, so the text has to be passed through juce::CharPointer_UTF8, as
// Item::paint does; JUCE takes a plain char pointer for ASCII.
inline constexpr const char* kArrow = "\xe2\x86\x92";

} // namespace plexo::firmwaretext
