#pragma once
// A set of keys that forgets its oldest once it holds more than its bound: what a long-running program remembers
// about outside input (the jobs a print server sent) must not grow without end.
#include <QSet>
#include <QString>
#include <algorithm>
#include <deque>

namespace tv {

class RecentKeys {
public:
    explicit RecentKeys(qsizetype bound) : bound_(bound) {}
    bool contains(const QString& key) const { return keys_.contains(key); }
    bool empty() const { return keys_.isEmpty(); }
    // True when the key was not held yet; it is held from now on.
    bool insert(const QString& key) {
        if (keys_.contains(key))
            return false;
        keys_.insert(key);
        order_.push_back(key);
        if (qsizetype(order_.size()) > bound_) {
            keys_.remove(order_.front());
            order_.pop_front();
        }
        return true;
    }

    void remove(const QString& key) {
        if (keys_.remove(key))
            order_.erase(std::find(order_.begin(), order_.end(), key));
    }

private:
    qsizetype bound_;
    QSet<QString> keys_;
    std::deque<QString> order_;
};

} // namespace tv
