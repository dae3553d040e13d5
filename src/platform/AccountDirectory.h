#pragma once
// Machine, domain, groups and members: the network account calls the console makes.
#include <QString>
#include <QStringList>

namespace tv {

class AccountDirectory {
public:
    virtual ~AccountDirectory() = default;
    virtual QString computerName() = 0;
};

} // namespace tv
