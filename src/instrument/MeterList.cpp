/*
 * Keeps the meters as unique_ptr in a vector. removeAt, replace and clear destroy the meters they
 * drop, so a pointer from at or findByPort lasts only until then. Index rules are asserted with
 * Q_ASSERT only.
 */
#include "instrument/MeterList.h"

#include "instrument/Beliznomer.h"

#include <QtGlobal>

TMeterList::TMeterList() = default;
TMeterList::~TMeterList() = default;

int TMeterList::count() const
{
    return int(m_meters.size());
}

TBeliznomer* TMeterList::at(int i) const
{
    Q_ASSERT(i >= 0 && i < count());
    return m_meters[size_t(i)].get();
}

void TMeterList::append(std::unique_ptr<TBeliznomer> meter)
{
    m_meters.push_back(std::move(meter));
}

void TMeterList::removeAt(int i)
{
    Q_ASSERT(i >= 0 && i < count());
    m_meters.erase(m_meters.begin() + i);
}

void TMeterList::replace(int i, std::unique_ptr<TBeliznomer> meter)
{
    Q_ASSERT(i >= 0 && i < count());
    m_meters[size_t(i)] = std::move(meter);
}

void TMeterList::clear()
{
    m_meters.clear();
}

TBeliznomer* TMeterList::findByPort(int port) const
{
    for (const auto& meter : m_meters)
        if (meter && meter->FComSettings.Port == port)
            return meter.get();
    return nullptr;
}
