#pragma once
// The build's version, stamped into each of our programs so that the component check reads it from the file
// itself: a program in the folder that is not ours, or of another build, shows as such.
#define TV_VERSION_STR2(x) #x
#define TV_VERSION_STR(x) TV_VERSION_STR2(x)
#define TV_VERSION_MARK_PREFIX "@(#)tallyvane-version "
// A file version reads major.minor.0.revision.
#define TV_FILE_VERSION                                                                                                \
    TV_VERSION_STR(TV_VERSION_MAJOR) "." TV_VERSION_STR(TV_VERSION_MINOR) ".0." TV_VERSION_STR(TV_VERSION_PATCH)
// Put once at namespace scope in a program's main file.
#define TV_STAMP_VERSION() [[gnu::used]] static const char tvVersionMark[] = TV_VERSION_MARK_PREFIX TV_FILE_VERSION
