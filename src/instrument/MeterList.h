#pragma once
// The meters of the workstation, in the order they were loaded; the list owns them.
#include <memory>
#include <vector>

class TBeliznomer;

class TMeterList {
public:
    TMeterList();
    ~TMeterList();
    TMeterList(const TMeterList&) = delete;
    TMeterList& operator=(const TMeterList&) = delete;

    int count() const;
    TBeliznomer* at(int i) const;
    void append(std::unique_ptr<TBeliznomer> meter);
    void removeAt(int i);
    void replace(int i, std::unique_ptr<TBeliznomer> meter);
    void clear();
    // The first meter on that COM port number, or nullptr.
    TBeliznomer* findByPort(int port) const;

private:
    std::vector<std::unique_ptr<TBeliznomer>> m_meters;
};
