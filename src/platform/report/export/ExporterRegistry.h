#pragma once
// The export formats by key: the list the preview's export menu offers and the one
// `verizoriviz-admin report --format` accepts.
#include "Exporter.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace report {

class ExporterRegistry {
public:
    // Every format this build knows, in menu order (PDF first). Built once.
    static const ExporterRegistry& standard();

    void add(std::unique_ptr<Exporter> exporter);
    Exporter* find(const QString& format) const;  // case-insensitive; nullptr when unknown
    QStringList formats() const;                  // the keys, in order
    const std::vector<std::unique_ptr<Exporter>>& exporters() const { return m_exporters; }

private:
    std::vector<std::unique_ptr<Exporter>> m_exporters;
};

} // namespace report
