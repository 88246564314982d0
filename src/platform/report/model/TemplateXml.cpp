/*
 * Reads and writes the report template as XML. Parsing runs a private Reader over QXmlStreamReader
 * that walks <report> and its <page>, <variables> and <band> children, each band holding <text>
 * and <line> elements; each bad attribute, unknown element or stream error throws XmlError, which
 * parseTemplate turns into Failed with a message of source name, line and text, leaving the
 * template cleared. templateToXml writes the same layout back, leaving out attributes that equal
 * the reader's defaults, and saveTemplate stores it through QSaveFile. loadTemplate tells a
 * missing file apart from one that fails.
 */
#include "TemplateXml.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace report {

namespace {

// Thrown inside the reader only; turned into the LoadResult and the message.
struct XmlError {
    // The stream's line number at the moment the error was raised.
    qint64 line;
    QString text;
};

// Each read method is entered positioned on its start element and must leave the stream at that
// element's end tag, by looping readNextStartElement to its end or through skipCurrentElement or
// readElementText; otherwise the parent's loop would meet the child's own children as siblings.
class Reader {
public:
    explicit Reader(QXmlStreamReader& xml) : x(xml) {}

    void readReport(ReportTemplate& tpl)
    {
        // An empty input, or one without a root element, ends here; the message is the stream's
        // own error when it has one.
        if (!x.readNextStartElement())
            fail(x.hasError() ? x.errorString() : QStringLiteral("пустой файл"));
        if (x.name() != QLatin1String("report"))
            fail(QStringLiteral("ожидался элемент <report>, а не <%1>").arg(x.name().toString()));
        // Attributes are taken before the loop moves the reader on; twoPass is the only root
        // attribute read.
        const auto a = x.attributes();
        tpl.twoPass = boolAttr(a, "twoPass", false);
        // Children may come in any order and repeat: a second <page> overwrites what the first
        // set, and bands are appended in file order, the order the engine sees.
        while (x.readNextStartElement()) {
            if (x.name() == QLatin1String("page"))
                readPage(tpl.page);
            else if (x.name() == QLatin1String("variables"))
                readVariables(tpl);
            else if (x.name() == QLatin1String("band"))
                tpl.bands.append(readBand());
            else
                unknownElement();
        }
        // readNextStartElement returns false both at </report> and on a parse error, so the error
        // must be checked here.
        checkStream();
    }

private:
    QXmlStreamReader& x;

    // [[noreturn]] lets callers such as boolAttr end after fail without a return statement.
    [[noreturn]] void fail(const QString& text) { throw XmlError{x.lineNumber(), text}; }

    void checkStream()
    {
        if (x.hasError())
            fail(x.errorString());
    }

    [[noreturn]] void unknownElement()
    {
        fail(QStringLiteral("неизвестный элемент <%1>").arg(x.name().toString()));
    }

    // A missing attribute gives def; a present one is trimmed and must parse as a finite number,
    // so " 12.5 " gives 12.5 while an empty value or "abc" fails.
    double numAttr(const QXmlStreamAttributes& a, const char* name, double def)
    {
        const QString key = QLatin1String(name);
        if (!a.hasAttribute(key))
            return def;
        bool ok = false;
        const double v = a.value(key).toString().trimmed().toDouble(&ok);
        if (!ok || !qIsFinite(v))
            fail(QStringLiteral("ожидалось число в атрибуте «%1»").arg(key));
        return v;
    }

    // Accepts true, false, 1 or 0 in any letter case with surrounding spaces; anything else, an
    // empty value included, fails.
    bool boolAttr(const QXmlStreamAttributes& a, const char* name, bool def)
    {
        const QString key = QLatin1String(name);
        if (!a.hasAttribute(key))
            return def;
        const QString v = a.value(key).toString().trimmed().toLower();
        if (v == QLatin1String("true") || v == QLatin1String("1"))
            return true;
        if (v == QLatin1String("false") || v == QLatin1String("0"))
            return false;
        fail(QStringLiteral("ожидалось true или false в атрибуте «%1»").arg(key));
    }

    // An empty value or "none" gives an invalid QColor, meaning transparent, and callers that need
    // a colour put black back; any other text goes to QColor::fromString, such as #ff0000 or a
    // colour name.
    QColor colorAttr(const QXmlStreamAttributes& a, const char* name, const QColor& def)
    {
        const QString key = QLatin1String(name);
        if (!a.hasAttribute(key))
            return def;
        const QString v = a.value(key).toString().trimmed();
        if (v.isEmpty() || v == QLatin1String("none"))
            return QColor();
        const QColor c = QColor::fromString(v);
        if (!c.isValid())
            fail(QStringLiteral("неверный цвет «%1» в атрибуте «%2»").arg(v, key));
        return c;
    }

    // Unlike the other attribute readers this one never fails and does not trim.
    QString strAttr(const QXmlStreamAttributes& a, const char* name, const QString& def = {})
    {
        const QString key = QLatin1String(name);
        return a.hasAttribute(key) ? a.value(key).toString() : def;
    }

    void readPage(PageSetup& p)
    {
        const auto a = x.attributes();
        p.widthMm = numAttr(a, "width", p.widthMm);
        p.heightMm = numAttr(a, "height", p.heightMm);
        // Zero or negative paper sides fail before orientation and margins are read.
        if (p.widthMm <= 0 || p.heightMm <= 0)
            fail(QStringLiteral("размер страницы должен быть больше нуля"));
        // Orientation is compared case-sensitively, unlike booleans: "Landscape" fails.
        const QString o = strAttr(a, "orientation", QStringLiteral("portrait"));
        if (o == QLatin1String("landscape"))
            p.landscape = true;
        else if (o == QLatin1String("portrait"))
            p.landscape = false;
        else
            fail(QStringLiteral("неверная ориентация «%1»").arg(o));
        // Each margin defaults to the value already in p, so a <page> naming only some margins
        // keeps the others (10 mm in a freshly cleared template).
        p.marginsMm = QMarginsF(numAttr(a, "marginLeft", p.marginsMm.left()),
                                numAttr(a, "marginTop", p.marginsMm.top()),
                                numAttr(a, "marginRight", p.marginsMm.right()),
                                numAttr(a, "marginBottom", p.marginsMm.bottom()));
        // Example: width 210 with marginLeft 110 and marginRight 100 leaves 0 mm of printable
        // width and fails.
        const QRectF area = p.printableMm();
        if (area.width() <= 0 || area.height() <= 0)
            fail(QStringLiteral("поля не оставляют места на странице"));
        // Moves the reader to </page>, so the caller's loop continues with the next sibling.
        x.skipCurrentElement();
    }

    void readVariables(ReportTemplate& tpl)
    {
        while (x.readNextStartElement()) {
            if (x.name() != QLatin1String("variable"))
                unknownElement();
            const auto a = x.attributes();
            // Names are trimmed, and setVariable merges names that differ only in case, so a later
            // such <variable> replaces the earlier expression under the first spelling.
            const QString name = strAttr(a, "name").trimmed();
            if (name.isEmpty())
                fail(QStringLiteral("у переменной нет имени"));
            // A missing expression is stored as an empty string.
            tpl.setVariable(name, strAttr(a, "expression"));
            x.skipCurrentElement();
        }
    }

    Band readBand()
    {
        Band b;
        const auto a = x.attributes();
        const QString type = strAttr(a, "type");
        // A missing type reads as an empty string, which matches no band name and fails; the match
        // itself ignores case.
        if (!bandTypeFromName(type, &b.type))
            fail(QStringLiteral("неизвестный тип бэнда «%1»").arg(type));
        b.name = strAttr(a, "name");
        b.heightMm = numAttr(a, "height", b.heightMm);
        // Zero height is accepted; only a negative one fails.
        if (b.heightMm < 0)
            fail(QStringLiteral("высота бэнда не может быть отрицательной"));
        b.dataSource = strAttr(a, "dataSource");
        b.repeatOnEveryPage = boolAttr(a, "repeatOnEveryPage", false);
        b.printOnFirstPage = boolAttr(a, "printOnFirstPage", true);
        // Text and line objects keep their file order in objects.
        while (x.readNextStartElement()) {
            if (x.name() == QLatin1String("text"))
                b.objects.append(readText());
            else if (x.name() == QLatin1String("line"))
                b.objects.append(readLine());
            else
                unknownElement();
        }
        return b;
    }

    QRectF readRect(const QXmlStreamAttributes& a)
    {
        // Each coordinate defaults to 0; only readText checks the sign, so a line may have a
        // negative width or height, which sets the direction it is drawn in.
        const QRectF r(numAttr(a, "left", 0), numAttr(a, "top", 0), numAttr(a, "width", 0),
                       numAttr(a, "height", 0));
        return r;
    }

    ReportObject readText()
    {
        ReportObject o;
        o.type = ReportObject::Text;
        const auto a = x.attributes();
        o.name = strAttr(a, "name");
        o.rect = readRect(a);
        if (o.rect.width() < 0 || o.rect.height() < 0)
            fail(QStringLiteral("размер объекта не может быть отрицательным"));
        // The family is taken as written; the size must be positive.
        o.font.family = strAttr(a, "font", o.font.family);
        o.font.sizePt = numAttr(a, "size", o.font.sizePt);
        if (o.font.sizePt <= 0)
            fail(QStringLiteral("размер шрифта должен быть больше нуля"));
        o.font.bold = boolAttr(a, "bold", false);
        o.font.italic = boolAttr(a, "italic", false);
        o.font.underline = boolAttr(a, "underline", false);
        // color="none" would leave the text colour invalid, so it is put back to black and text
        // always has a colour.
        o.font.color = colorAttr(a, "color", o.font.color);
        if (!o.font.color.isValid())
            o.font.color = Qt::black;

        // Alignment keywords are case-sensitive; exactly one horizontal and one vertical flag end
        // up in alignment, as ReportObject expects.
        Qt::Alignment h = Qt::AlignLeft, v = Qt::AlignTop;
        const QString ha = strAttr(a, "halign", QStringLiteral("left"));
        if (ha == QLatin1String("left")) h = Qt::AlignLeft;
        else if (ha == QLatin1String("center")) h = Qt::AlignHCenter;
        else if (ha == QLatin1String("right")) h = Qt::AlignRight;
        else if (ha == QLatin1String("justify")) h = Qt::AlignJustify;
        else fail(QStringLiteral("неверное выравнивание «%1»").arg(ha));
        const QString va = strAttr(a, "valign", QStringLiteral("top"));
        if (va == QLatin1String("top")) v = Qt::AlignTop;
        else if (va == QLatin1String("center")) v = Qt::AlignVCenter;
        else if (va == QLatin1String("bottom")) v = Qt::AlignBottom;
        else fail(QStringLiteral("неверное выравнивание «%1»").arg(va));
        o.alignment = h | v;

        o.frame.sides = Frame::None;
        // A space-separated list applied left to right: sides are ORed together, while all and
        // none replace everything before them; "all none top" gives Top only, "left all" gives
        // All, and a missing attribute gives no frame.
        const QStringList sides =
            strAttr(a, "frame").split(u' ', Qt::SkipEmptyParts);
        for (const QString& s : sides) {
            if (s == QLatin1String("left")) o.frame.sides |= Frame::Left;
            else if (s == QLatin1String("top")) o.frame.sides |= Frame::Top;
            else if (s == QLatin1String("right")) o.frame.sides |= Frame::Right;
            else if (s == QLatin1String("bottom")) o.frame.sides |= Frame::Bottom;
            else if (s == QLatin1String("all")) o.frame.sides = Frame::All;
            else if (s == QLatin1String("none")) o.frame.sides = Frame::None;
            else fail(QStringLiteral("неверная сторона рамки «%1»").arg(s));
        }
        // Width and colour of the frame are read even when no side is framed; the writer emits
        // them only when a side is.
        o.frame.widthMm = numAttr(a, "frameWidth", o.frame.widthMm);
        o.frame.color = colorAttr(a, "frameColor", o.frame.color);
        if (!o.frame.color.isValid())
            o.frame.color = Qt::black;
        // The default fill is transparent.
        o.fill = colorAttr(a, "fill", QColor());

        // Exactly four space-separated numbers in the order left, top, right, bottom, such as "1
        // 0.5 1 0.5"; the loop stops at the first part that fails to parse.
        if (a.hasAttribute(QLatin1String("padding"))) {
            const QStringList parts =
                strAttr(a, "padding").split(u' ', Qt::SkipEmptyParts);
            double m[4] = {0, 0, 0, 0};
            bool ok = parts.size() == 4;
            for (int i = 0; ok && i < 4; ++i)
                m[i] = parts[i].toDouble(&ok);
            if (!ok)
                fail(QStringLiteral("атрибут «padding» ждёт четыре числа: слева сверху справа снизу"));
            o.padding = QMarginsF(m[0], m[1], m[2], m[3]);
        }
        o.wordWrap = boolAttr(a, "wordWrap", true);

        // Format keywords are case-sensitive; the pattern is kept as written whatever the kind.
        const QString fmt = strAttr(a, "format", QStringLiteral("none"));
        if (fmt == QLatin1String("none")) o.format.kind = DisplayFormat::None;
        else if (fmt == QLatin1String("number")) o.format.kind = DisplayFormat::Number;
        else if (fmt == QLatin1String("datetime")) o.format.kind = DisplayFormat::DateTime;
        else fail(QStringLiteral("неизвестный формат «%1»").arg(fmt));
        o.format.pattern = strAttr(a, "pattern");
        const QString sep = strAttr(a, "decimalSeparator", QStringLiteral("."));
        // The default separator is "."; any other value must be exactly one character.
        if (sep.size() != 1)
            fail(QStringLiteral("разделитель дробной части — один символ"));
        o.format.decimalSeparator = sep.at(0);

        // The element's character data becomes the object's text; a child element inside <text>
        // raises a stream error that checkStream turns into XmlError, and the read leaves the
        // reader on </text>.
        o.text = x.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        checkStream();
        return o;
    }

    ReportObject readLine()
    {
        ReportObject o;
        o.type = ReportObject::Line;
        const auto a = x.attributes();
        o.name = strAttr(a, "name");
        o.rect = readRect(a);
        o.lineWidthMm = numAttr(a, "lineWidth", o.lineWidthMm);
        o.lineColor = colorAttr(a, "color", o.lineColor);
        if (!o.lineColor.isValid())
            o.lineColor = Qt::black;
        // Any content of <line> is skipped, and the reader moves past </line>.
        x.skipCurrentElement();
        return o;
    }
};

// Up to 10 significant digits in the shortest form: 210 is written "210" and 0.2 "0.2", so values
// with no more digits read back unchanged.
QString num(double v)
{
    return QString::number(v, 'g', 10);
}

QString colorText(const QColor& c)
{
    // Opaque colours as #rrggbb, translucent ones as #aarrggbb, both of which QColor::fromString
    // reads; an invalid colour is written "none", which the reader turns back into an invalid
    // colour.
    return c.isValid() ? c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb) : QStringLiteral("none");
}

QString frameText(int sides)
{
    // A full frame is written as "all" rather than four words, and no sides as "none".
    if (sides == Frame::All)
        return QStringLiteral("all");
    QStringList s;
    if (sides & Frame::Left) s << QStringLiteral("left");
    if (sides & Frame::Top) s << QStringLiteral("top");
    if (sides & Frame::Right) s << QStringLiteral("right");
    if (sides & Frame::Bottom) s << QStringLiteral("bottom");
    return s.isEmpty() ? QStringLiteral("none") : s.join(u' ');
}

} // namespace

// tpl is cleared before parsing and again on failure, so a caller never sees a partly read
// template.
LoadResult parseTemplate(const QByteArray& xml, const QString& sourceName, ReportTemplate& tpl,
                         QString* error)
{
    tpl.clear();
    QXmlStreamReader reader(xml);
    try {
        Reader(reader).readReport(tpl);
    } catch (const XmlError& e) {
        tpl.clear();
        if (error)
            *error = QStringLiteral("%1, строка %2: %3").arg(sourceName).arg(e.line).arg(e.text);
        return LoadResult::Failed;
    }
    return LoadResult::Loaded;
}

LoadResult loadTemplate(const QString& fileName, ReportTemplate& tpl, QString* error)
{
    tpl.clear();
    QFile f(fileName);
    // Missing leaves error untouched; only an open or parse failure fills it.
    if (!f.exists())
        return LoadResult::Missing;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(fileName, f.errorString());
        return LoadResult::Failed;
    }
    return parseTemplate(f.readAll(), fileName, tpl, error);
}

// Writes elements and attributes in the names and forms the Reader accepts; version and twoPass
// always go on the root.
QByteArray templateToXml(const ReportTemplate& tpl)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    w.writeAttribute(QStringLiteral("twoPass"), tpl.twoPass ? QStringLiteral("true") : QStringLiteral("false"));

    const PageSetup& p = tpl.page;
    // <page> is always written with all four margins, so a saved template reads back to the same
    // PageSetup.
    w.writeEmptyElement(QStringLiteral("page"));
    w.writeAttribute(QStringLiteral("width"), num(p.widthMm));
    w.writeAttribute(QStringLiteral("height"), num(p.heightMm));
    w.writeAttribute(QStringLiteral("orientation"),
                     p.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    w.writeAttribute(QStringLiteral("marginLeft"), num(p.marginsMm.left()));
    w.writeAttribute(QStringLiteral("marginTop"), num(p.marginsMm.top()));
    w.writeAttribute(QStringLiteral("marginRight"), num(p.marginsMm.right()));
    w.writeAttribute(QStringLiteral("marginBottom"), num(p.marginsMm.bottom()));

    // The <variables> element is left out when there are none.
    if (!tpl.variables.isEmpty()) {
        w.writeStartElement(QStringLiteral("variables"));
        for (const Variable& v : tpl.variables) {
            w.writeEmptyElement(QStringLiteral("variable"));
            w.writeAttribute(QStringLiteral("name"), v.name);
            w.writeAttribute(QStringLiteral("expression"), v.expression);
        }
        w.writeEndElement();
    }

    // A default object, holding the reader's default colours, so colour attributes equal to them
    // can be left out.
    const ReportObject defText;
    for (const Band& b : tpl.bands) {
        w.writeStartElement(QStringLiteral("band"));
        w.writeAttribute(QStringLiteral("type"), bandTypeName(b.type));
        // Band attributes equal to the reader's defaults (empty name and data source,
        // repeatOnEveryPage false, printOnFirstPage true) are omitted; the height is always
        // written.
        if (!b.name.isEmpty())
            w.writeAttribute(QStringLiteral("name"), b.name);
        w.writeAttribute(QStringLiteral("height"), num(b.heightMm));
        if (!b.dataSource.isEmpty())
            w.writeAttribute(QStringLiteral("dataSource"), b.dataSource);
        if (b.repeatOnEveryPage)
            w.writeAttribute(QStringLiteral("repeatOnEveryPage"), QStringLiteral("true"));
        if (!b.printOnFirstPage)
            w.writeAttribute(QStringLiteral("printOnFirstPage"), QStringLiteral("false"));
        for (const ReportObject& o : b.objects) {
            const bool text = o.type == ReportObject::Text;
            w.writeStartElement(text ? QStringLiteral("text") : QStringLiteral("line"));
            if (!o.name.isEmpty())
                w.writeAttribute(QStringLiteral("name"), o.name);
            w.writeAttribute(QStringLiteral("left"), num(o.rect.left()));
            w.writeAttribute(QStringLiteral("top"), num(o.rect.top()));
            w.writeAttribute(QStringLiteral("width"), num(o.rect.width()));
            w.writeAttribute(QStringLiteral("height"), num(o.rect.height()));
            // A line gets only its geometry, width and colour; its element is closed here and the
            // text attributes are skipped.
            if (!text) {
                w.writeAttribute(QStringLiteral("lineWidth"), num(o.lineWidthMm));
                w.writeAttribute(QStringLiteral("color"), colorText(o.lineColor));
                w.writeEndElement();
                continue;
            }
            // Family and size are always written; bold, italic and underline only when set, since
            // the reader defaults them to false.
            w.writeAttribute(QStringLiteral("font"), o.font.family);
            w.writeAttribute(QStringLiteral("size"), num(o.font.sizePt));
            if (o.font.bold) w.writeAttribute(QStringLiteral("bold"), QStringLiteral("true"));
            if (o.font.italic) w.writeAttribute(QStringLiteral("italic"), QStringLiteral("true"));
            if (o.font.underline) w.writeAttribute(QStringLiteral("underline"), QStringLiteral("true"));
            if (o.font.color != defText.font.color)
                w.writeAttribute(QStringLiteral("color"), colorText(o.font.color));
            // The masks split the alignment; the chains test flags in a fixed order and fall back
            // to left and top, the reader's defaults.
            const Qt::Alignment h = o.alignment & Qt::AlignHorizontal_Mask;
            const Qt::Alignment v = o.alignment & Qt::AlignVertical_Mask;
            w.writeAttribute(QStringLiteral("halign"),
                             h & Qt::AlignHCenter ? QStringLiteral("center")
                             : h & Qt::AlignRight ? QStringLiteral("right")
                             : h & Qt::AlignJustify ? QStringLiteral("justify")
                                                    : QStringLiteral("left"));
            w.writeAttribute(QStringLiteral("valign"),
                             v & Qt::AlignVCenter ? QStringLiteral("center")
                             : v & Qt::AlignBottom ? QStringLiteral("bottom")
                                                   : QStringLiteral("top"));
            // Frame attributes go out only when some side is framed; with none, the reader's
            // default of no frame gives the same result.
            if (o.frame.any()) {
                w.writeAttribute(QStringLiteral("frame"), frameText(o.frame.sides));
                w.writeAttribute(QStringLiteral("frameWidth"), num(o.frame.widthMm));
                if (o.frame.color != defText.frame.color)
                    w.writeAttribute(QStringLiteral("frameColor"), colorText(o.frame.color));
            }
            if (o.fill.isValid())
                w.writeAttribute(QStringLiteral("fill"), colorText(o.fill));
            // isNull is true when all four margins are zero, the default.
            if (!o.padding.isNull())
                w.writeAttribute(QStringLiteral("padding"),
                                 QStringLiteral("%1 %2 %3 %4")
                                     .arg(num(o.padding.left()), num(o.padding.top()),
                                          num(o.padding.right()), num(o.padding.bottom())));
            if (!o.wordWrap)
                w.writeAttribute(QStringLiteral("wordWrap"), QStringLiteral("false"));
            // Pattern and separator are written only with a Number or DateTime kind; the separator
            // only when it is not ".".
            if (o.format.kind != DisplayFormat::None) {
                w.writeAttribute(QStringLiteral("format"), o.format.kind == DisplayFormat::Number
                                                              ? QStringLiteral("number")
                                                              : QStringLiteral("datetime"));
                w.writeAttribute(QStringLiteral("pattern"), o.format.pattern);
                if (o.format.decimalSeparator != u'.')
                    w.writeAttribute(QStringLiteral("decimalSeparator"),
                                     QString(o.format.decimalSeparator));
            }
            // The text is written as escaped character data, which readElementText reads back.
            w.writeCharacters(o.text);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool saveTemplate(const QString& fileName, const ReportTemplate& tpl, QString* error)
{
    // Written through QSaveFile, so the target is replaced only when commit succeeds.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(fileName, f.errorString());
        return false;
    }
    // A failed write is reported by commit, which then leaves the old file in place.
    f.write(templateToXml(tpl));
    if (!f.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(fileName, f.errorString());
        return false;
    }
    return true;
}

} // namespace report
