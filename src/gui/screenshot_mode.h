// A hidden mode for the screenshot script: with MOQUE_SCREENSHOT=<file.png> the program
// reads an album list by itself (optionally extracts and downloads), saves a picture of its
// window and ends. MOQUE_SCREENSHOT_USER, _KIND, _STEPS ("fetch,extract,download"),
// _FOLDER and _MS tune it.
#pragma once

namespace moque {

class DesktopApp;

// True when the mode is asked for (and scheduled).
bool ScheduleScreenshot(DesktopApp& app);

}  // namespace moque
