#pragma once
// Database location, maintenance and upgrade: what the rest of the console reaches through the core hooks.

namespace tv {

// Registers the schema upgrade as the one the start-up runs, and the database location screen for its menu
// item. main and the tests call it.
void RegisterDatabase();

} // namespace tv
