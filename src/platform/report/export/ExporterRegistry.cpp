// The formats this build exports, in the order the preview's menu offers them.
// A new format: its own Exporter subclass in its own file, and one line here.
#include "ExporterRegistry.h"

#include "CsvExporter.h"
#include "HtmlExporter.h"
#include "OdfExporter.h"
#include "PdfExporter.h"
#include "RtfExporter.h"
#include "TextExporter.h"
#include "XlsxExporter.h"
#include "XmlExporter.h"

namespace report {

const ExporterRegistry& ExporterRegistry::standard()
{
    static const ExporterRegistry registry = [] {
        ExporterRegistry r;
        r.add(std::make_unique<PdfExporter>());
        r.add(std::make_unique<HtmlExporter>());
        r.add(std::make_unique<XlsxExporter>());
        r.add(std::make_unique<XmlExporter>());
        r.add(std::make_unique<RtfExporter>());
        r.add(std::make_unique<CsvExporter>());
        r.add(std::make_unique<TextExporter>());
        r.add(std::make_unique<OdfExporter>(OdfKind::Spreadsheet));
        r.add(std::make_unique<OdfExporter>(OdfKind::Text));
        return r;
    }();
    return registry;
}

void ExporterRegistry::add(std::unique_ptr<Exporter> exporter)
{
    m_exporters.push_back(std::move(exporter));
}

Exporter* ExporterRegistry::find(const QString& format) const
{
    for (const auto& e : m_exporters)
        if (e->format().compare(format, Qt::CaseInsensitive) == 0)
            return e.get();
    return nullptr;
}

QStringList ExporterRegistry::formats() const
{
    QStringList list;
    for (const auto& e : m_exporters)
        list << e->format();
    return list;
}

} // namespace report
