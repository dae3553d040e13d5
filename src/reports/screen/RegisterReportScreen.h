#pragma once

namespace tv {

// Registers the report screen: the screen that "Generate Reports" opens, and the start-up's choice of "None" as
// its additional information. main and the tests call it once.
void RegisterReportScreen();

} // namespace tv
