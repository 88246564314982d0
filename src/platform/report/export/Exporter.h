#pragma once
// Exporters: a prepared report in, one file out. One class per format, one file per class
// (PdfExporter.h/.cpp, ...), all registered in ExporterRegistry::standard() (ExporterRegistry.h),
// which the preview's export menu and `verizoriviz-admin report --format` both list.
//
// The contract every exporter keeps: the target file is either the complete new export or left
// as it was — never half-written. exportTo() does that for exporters that write to a device
// (writeTo gets a QSaveFile that is committed only when writeTo returns true). An exporter
// whose library insists on writing a file itself (libxlsxwriter, libzip) derives from
// FileExporter: it writes a temporary file beside the target, which then takes the target's
// place by a rename.
//
// Errors are returned as text for the operator (Russian), naming the file and the system's
// reason; the windows show it.
#include "platform/report/model/PreparedReport.h"

#include <QIODevice>

namespace report {

class Exporter {
public:
    virtual ~Exporter() = default;

    virtual QString format() const = 0;       // short lowercase key: "pdf", "html", "xlsx", ...
    virtual QString description() const = 0;  // menu text: "PDF файл"
    virtual QString fileSuffix() const = 0;   // without the dot: "pdf"
    QString fileFilter() const;               // for QFileDialog: "PDF файл (*.pdf)"

    // Writes the whole report to fileName; false with *error set on failure (the file is then
    // left untouched, or absent when it did not exist).
    virtual bool exportTo(const PreparedReport& report, const QString& fileName, QString* error);

    // "Не удалось записать файл NAME: why", the one message of every failed export.
    static QString writeError(const QString& fileName, const QString& why);

protected:
    // Writes the export to an open device. Return false (with *error) to abandon the file.
    virtual bool writeTo(const PreparedReport& report, QIODevice& out, QString* error) = 0;
};

// An exporter whose library writes the file itself, by name.
class FileExporter : public Exporter {
public:
    bool exportTo(const PreparedReport& report, const QString& fileName, QString* error) final;

protected:
    // Writes the whole export into fileName, an empty file made for it; false with the reason.
    virtual bool writeFile(const PreparedReport& report, const QString& fileName, QString* why) = 0;

private:
    bool writeTo(const PreparedReport&, QIODevice&, QString* error) final;   // not used
};

} // namespace report
