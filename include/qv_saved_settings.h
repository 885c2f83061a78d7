// The files that the settings manager writes back for the user at its save pass, relative to the
// configuration folder. Its loaders take their paths from here, so this is the list of what it
// saves; the logon packages count these files as the user's own.
#pragma once

namespace qvsettings {

inline constexpr char kTAConfigFile[] = "TA/TAConfig.xml";  // the chart views' settings
inline constexpr char kTimeViewFile[] = "TimeView.xml";     // the intraday views' settings
inline constexpr char kAlertSetFile[] = "AlertSet.ini";     // how alerts sound and pop up

inline constexpr const char* kSavedFiles[] = {kTAConfigFile, kTimeViewFile, kAlertSetFile};

}  // namespace qvsettings
