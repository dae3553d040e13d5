#pragma once

namespace tv {

// Registers the report screen: the screen that "Generate Reports" opens, the start-up's choice of "None" as its
// additional information, and the start-up's welcome. main and the tests call it once.
void RegisterReportScreen();

} // namespace tv
