// The formats this build exports, in the order the preview's menu offers them.
// A new format: its own Exporter subclass in its own file, and one line here.
#include "Exporter.h"
#include "PdfExporter.h"

namespace report {

const ExporterRegistry& ExporterRegistry::standard()
{
    static const ExporterRegistry registry = [] {
        ExporterRegistry r;
        r.add(std::make_unique<PdfExporter>());
        return r;
    }();
    return registry;
}

} // namespace report
