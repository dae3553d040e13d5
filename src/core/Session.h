#pragma once
// What the logic works on: the console's connections, its database folder, this server's key and the start-up
// settings loaded from its StartUp row. Logic that is handed a Session (or the parts of it it needs) reads none
// of the globals of PublicDec.h, so a test or a tool can run it on connections of its own.
#include "platform/Db.h"
#include <QString>
#include <cstdint>
#include <memory>

namespace tv {

struct StartUpValues {
    bool syncGroupsAtStartUp = false;
    int32_t defaultBytesPerPage = 0;
    int16_t bytesPerPageSwitch = 0;
    int16_t defaultDateType = 0;
    int16_t defaultStartDaysAgo = 0;
    int16_t defaultEndDaysAgo = 0;
};

struct Session {
    std::shared_ptr<db::Connection> main; // plog.mdb
    std::shared_ptr<db::Connection> stat; // stat.mdb
    QString dbFolder;                     // ends in '/'
    QString machineName;                  // this server's name
    QString machineKey;                   // the name as the key MName of its rows (see MachineKey())
    StartUpValues startUp;
};

// The console's one session, as the start-up has set it up (a copy of the shared variables as they are now).
Session ConsoleSession();

} // namespace tv
