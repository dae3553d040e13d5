# The console's libraries: one per source folder, and the libraries each may include and link. The build reads
# this table, and so does the layering check.
# The bottom layers link no Qt Gui and no Widgets, so the service and the tools stay free of them; the windows
# library holds everything that shows a window.
tv_library(tv_platform src/platform DEPS Qt6::Core Qt6::Network PkgConfig::SQLITE3 Cups::Cups)
tv_library(tv_core src/core DEPS tv_platform)
tv_library(tv_windows src/windows DEPS tv_core Qt6::Widgets)
tv_library(tv_groups src/groups EXCLUDE screen DEPS tv_core)
tv_library(tv_groups_screen src/groups/screen DEPS tv_groups tv_startup)
tv_library(tv_startup src/startup DEPS tv_windows)
tv_library(tv_printers src/printers EXCLUDE screen DEPS tv_core)
tv_library(tv_reportkit src/reports/kit DEPS tv_core Qt6::Gui)
tv_library(tv_reports src/reports/engine DEPS tv_reportkit tv_printers)
tv_library(tv_reportviewer src/reports/viewer DEPS tv_reportkit tv_windows Qt6::PrintSupport)
tv_library(tv_reports_screen src/reports/screen DEPS tv_reports tv_reportviewer tv_startup tv_groups)
tv_library(tv_database src/database EXCLUDE screen DEPS tv_printers)
tv_library(tv_database_screen src/database/screen DEPS tv_database tv_startup)
tv_library(tv_printers_screen src/printers/screen DEPS tv_printers tv_startup)
