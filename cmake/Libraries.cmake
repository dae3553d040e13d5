# The console's libraries: one per source folder, and the libraries each may include and link. The build reads
# this table, and so does the layering check.
# The logic libraries (platform, core, printers, groups, database, and the report engine over the report model)
# link no Widgets, so the service, the tools and the headless report tests stay free of them; windows, the report
# viewer, startup (the shell) and each feature's screen library show windows. A library includes headers of
# itself and of what its DEPS reach, nothing else (scripts/check-layering).
tv_library(tv_platform src/platform DEPS Qt6::Core Qt6::Network PkgConfig::SQLITE3 Cups::Cups)
tv_library(tv_core src/core DEPS tv_platform)
tv_library(tv_windows src/windows DEPS tv_core Qt6::Widgets)
tv_library(tv_groups src/groups EXCLUDE screen DEPS tv_core)
tv_library(tv_groups_screen src/groups/screen DEPS tv_groups tv_startup)
tv_library(tv_startup src/startup DEPS tv_windows)
tv_library(tv_printers src/printers EXCLUDE screen DEPS tv_core)
tv_library(tv_reportkit src/reports/kit DEPS tv_core Qt6::Gui)
tv_library(tv_reports src/reports/engine DEPS tv_reportkit tv_printers)
tv_library(tv_reportviewer src/reports/viewer DEPS tv_reportkit Qt6::Widgets Qt6::PrintSupport)
tv_library(tv_reports_screen src/reports/screen DEPS tv_reports tv_reportviewer tv_startup)
tv_library(tv_database src/database EXCLUDE screen DEPS tv_printers)
tv_library(tv_database_screen src/database/screen DEPS tv_database tv_startup)
tv_library(tv_printers_screen src/printers/screen DEPS tv_printers tv_startup)
