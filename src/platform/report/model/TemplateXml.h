#pragma once
// Reading and writing report templates as XML (UTF-8). The format, by example:
//
//   <report version="1" twoPass="true">
//     <page width="210" height="297" orientation="landscape"
//           marginLeft="10" marginTop="10" marginRight="10" marginBottom="10"/>
//     <variables>
//       <variable name="ProbeType" expression="'(Все)'"/>
//     </variables>
//     <band type="MasterData" name="MasterData1" height="5" dataSource="frxdtsReport1">
//       <text name="Memo20" left="0" top="0" width="13" height="5"
//             font="Arial" size="10" bold="false" italic="false" underline="false" color="#000000"
//             halign="right" valign="center" frame="left top right bottom" frameWidth="0.2"
//             frameColor="#000000" fill="#e4e4e4" padding="1.3 0 1.3 0" wordWrap="true"
//             format="number" pattern="%2.2f" decimalSeparator=",">[<Line>]</text>
//       <line name="Line1" left="0" top="9" width="277" height="0" lineWidth="0.2" color="#000000"/>
//     </band>
//   </report>
//
// Attributes left out take the defaults of ReportTemplate.h. halign: left|center|right|justify;
// valign: top|center|bottom; frame: any of left top right bottom, or "all"/"none";
// format: none|number|datetime; padding: "left top right bottom" in mm. Band types:
// ReportTitle PageHeader ColumnHeader MasterData PageFooter Summary; ColumnHeader takes
// repeatOnEveryPage="true", PageHeader and PageFooter printOnFirstPage="false". Unknown attributes are ignored, unknown elements are errors.
#include "ReportTemplate.h"

#include <QByteArray>

namespace report {

enum class LoadResult {
    Loaded,      // the file was read
    Missing,     // no such file: the template is left empty, and callers say nothing
    Failed,      // unreadable or malformed: the template is left empty, *error says why
};

// Clears the template first, whatever happens. Errors name the file and the line:
// "Report1.fr3, строка 12: ожидалось число в атрибуте «width»".
LoadResult loadTemplate(const QString& fileName, ReportTemplate& tpl, QString* error = nullptr);
// The same from bytes; sourceName stands in for the file name in messages.
LoadResult parseTemplate(const QByteArray& xml, const QString& sourceName, ReportTemplate& tpl,
                         QString* error = nullptr);

// Writes through QSaveFile: an existing file is replaced only when the whole new one is written.
bool saveTemplate(const QString& fileName, const ReportTemplate& tpl, QString* error = nullptr);
QByteArray templateToXml(const ReportTemplate& tpl);

} // namespace report
