/*
 * Builds a PreparedReport from a ReportTemplate and the named data sources. prepare compiles every
 * band's texts, merges the caller's variables over the template's, and runs Layout once, or twice
 * for two-pass templates. The first run of a two-pass template only places bands, to count pages
 * for TotalPages. Layout moves down the printable area band by band and opens pages as they fill.
 * It drives the shared Scope, setting page, line and each source's current row, which the compiled
 * texts read while they are evaluated.
 */
#include "ReportEngine.h"

#include "Expression.h"

#include <algorithm>
#include <memory>
#include <cmath>

namespace report {

// ---------------------------------------------------------------------------- sources

MemorySource MemorySource::copyOf(const ReportDataSource& source)
{
    // Takes a snapshot of every value and shown text, so later changes to the source do not reach
    // the copy.
    MemorySource m(source.fieldNames());
    const int fields = int(m.m_fields.size());
    const int rows = source.rowCount();
    m.m_values.reserve(rows);
    m.m_texts.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QVector<QVariant> values(fields);
        QStringList texts;
        texts.reserve(fields);
        for (int f = 0; f < fields; ++f) {
            values[f] = source.value(r, f);
            texts << source.displayText(r, f);
        }
        m.m_values.append(std::move(values));
        m.m_texts.append(std::move(texts));
    }
    return m;
}

void MemorySource::addRow(const QVector<QVariant>& values, const QStringList& texts)
{
    // Values are padded with invalid entries, or cut, to the field count. Missing texts are filled
    // with the default text of their value, while extra texts are kept.
    QVector<QVariant> v = values;
    v.resize(m_fields.size());
    QStringList t = texts;
    for (int i = int(t.size()); i < v.size(); ++i)
        t << defaultText(ExprValue{v[i], {}, false});
    m_values.append(std::move(v));
    m_texts.append(std::move(t));
}

int MemorySource::fieldIndex(const QString& name) const
{
    // The first field whose name matches, ignoring case, wins. Returns -1 when there is none.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant MemorySource::value(int row, int field) const
{
    // Out-of-range rows or fields give an invalid QVariant instead of failing.
    if (row < 0 || row >= m_values.size() || field < 0 || field >= m_fields.size())
        return {};
    return m_values[row][field];
}

QString MemorySource::displayText(int row, int field) const
{
    if (row < 0 || row >= m_texts.size() || field < 0 || field >= m_texts[row].size())
        return {};
    return m_texts[row][field];
}

void DataSources::add(const QString& name, const ReportDataSource* source)
{
    // Adding the same name again, in any case, replaces the source but keeps the first spelling
    // and position in m_names.
    if (!m_byLower.contains(name.toLower()))
        m_names << name;
    m_byLower.insert(name.toLower(), source);
}

const ReportDataSource* DataSources::find(const QString& name) const
{
    return m_byLower.value(name.toLower(), nullptr);
}

// ---------------------------------------------------------------------------- engine

namespace {

// The column is the object's place among the band's text objects from left to right (see
// compileBands). Line objects keep 0.
struct CompiledObject {
    const ReportObject* object = nullptr;
    CompiledText text;
    int column = 0;
};

// The source is set only for a MasterData band that names one. Otherwise the band prints once.
struct CompiledBand {
    const Band* band = nullptr;
    int index = -1;
    const ReportDataSource* source = nullptr;
    QVector<CompiledObject> objects;
};

// Answers names for one prepare call. Layout writes page, totalPages, line and currentRow before
// each band is evaluated. Variables are keyed by lower-case name and are compiled the first time
// they are used.
class Scope : public ExprScope {
public:
    Scope(const DataSources& sources, const QVector<Variable>& vars, const QDateTime& now)
        : m_sources(sources), m_now(now)
    {
        for (const Variable& v : vars)
            m_vars.insert(v.name.toLower(), std::make_shared<VarEntry>(VarEntry{v.name, v.expression, {}, false}));
    }

    int page = 0;
    int totalPages = 0;
    int line = 0;
    QHash<const ReportDataSource*, int> currentRow;
    // emitBand clears this before each text, so it records whether that particular text depends on
    // the page.
    mutable bool pageAsked = false;   // <Page> or <TotalPages> read since last cleared

    bool variable(const QString& name, ExprValue* out, QString* error) const override
    {
        const auto found = m_vars.constFind(name.toLower());
        if (found == m_vars.constEnd()) {
            if (error)
                *error = QStringLiteral("неизвестная переменная «%1»").arg(name);
            return false;
        }
        // Entries are shared_ptrs, so this const method can compile into the entry and cache the
        // result.
        VarEntry* it = found->get();
        if (!it->compiled) {
            QString why;
            if (!it->expr.compile(it->source, &why)) {
                if (error)
                    *error = QStringLiteral("переменная «%1»: %2").arg(it->name, why);
                return false;
            }
            it->compiled = true;
        }
        // Nesting is counted across recursive calls, so a chain of variables fails once it goes 33
        // levels deep, which is how self-reference is caught.
        if (m_depth > 32) {   // a variable that names itself, directly or not
            if (error)
                *error = QStringLiteral("переменная «%1» ссылается сама на себя").arg(it->name);
            return false;
        }
        ++m_depth;
        const bool ok = it->expr.evaluate(*this, out, error);
        --m_depth;
        return ok;
    }

    bool field(const QString& source, const QString& field, ExprValue* out,
               QString* error) const override
    {
        const ReportDataSource* s = m_sources.find(source);
        if (!s) {
            if (error)
                *error = QStringLiteral("нет источника данных «%1»").arg(source);
            return false;
        }
        // The key joins source and field in lower case with a separator character, so "a"+"bc" and
        // "ab"+"c" stay apart.
        const QString key = source.toLower() + u'\x1f' + field.toLower();
        auto it = m_fieldIndex.constFind(key);
        // A missing field is cached as -1 too, so it is looked up only once.
        int f = it != m_fieldIndex.constEnd() ? *it : (m_fieldIndex[key] = s->fieldIndex(field));
        if (f < 0) {
            if (error)
                *error = QStringLiteral("в источнике «%1» нет поля «%2»").arg(source, field);
            return false;
        }
        // Outside its data band a field reads the row printed last (the first before any).
        const int row = currentRow.value(s, 0);
        // When the source has no row at that index, for example an empty source, the result is a
        // NULL value and not an error.
        if (row >= s->rowCount()) {
            *out = ExprValue();
            return true;
        }
        out->value = s->value(row, f);
        out->sourceText = s->displayText(row, f);
        out->hasSourceText = true;
        return true;
    }

    bool system(const QString& name, ExprValue* out) const override
    {
        *out = ExprValue();
        // pageAsked is set even before the value is known, so every <Page> or <TotalPages> read
        // marks the text.
        if (name == QLatin1String("Page") || name == QLatin1String("TotalPages"))
            pageAsked = true;
        if (name == QLatin1String("Date"))
            out->value = m_now.date();
        else if (name == QLatin1String("Time"))
            out->value = m_now.time();
        else if (name == QLatin1String("Page"))
            out->value = qlonglong(page);
        else if (name == QLatin1String("TotalPages"))
            out->value = qlonglong(totalPages);
        else if (name == QLatin1String("Line"))
            out->value = qlonglong(line);
        else
            return false;
        return true;
    }

private:
    struct VarEntry {
        QString name;
        QString source;
        Expression expr;
        bool compiled = false;
    };
    const DataSources& m_sources;
    QDateTime m_now;
    QHash<QString, std::shared_ptr<VarEntry>> m_vars;
    mutable QHash<QString, int> m_fieldIndex;
    mutable int m_depth = 0;
};

// The shown text, and the typed value when the text is one expression whose value the page
// shows as such (a number written by the format or as itself; a date or time).
void typeText(const ExprValue& v, const DisplayFormat& format, PreparedText* t)
{
    if (v.isNumber()) {
        const double d = v.value.toDouble();
        // A number format or the absence of source text makes it a number right away. Otherwise
        // the source text decides.
        bool asNumber = format.kind == DisplayFormat::Number || !v.hasSourceText;
        if (!asNumber) {
            // A source's own text counts when it reads back as the same number ("7" for 7),
            // not when it names something ("Контрольное" for 0).
            QString s = v.sourceText.trimmed();
            s.replace(u',', u'.');
            bool ok = false;
            const double back = s.toDouble(&ok);
            // The tolerance is relative: 1e-9 times |d|, and no less than 1e-9. A shown text of
            // "7,0" reads back as 7 and counts.
            asNumber = ok && std::fabs(back - d) < 1e-9 * std::max(1.0, std::fabs(d));
        }
        if (asNumber) {
            t->valueKind = PreparedText::Number;
            t->value = d;
        }
    } else if (v.isDateTime()) {
        t->valueKind = PreparedText::DateTime;
        switch (v.value.typeId()) {
        case QMetaType::QDate:
            t->value = v.value.toDate().startOfDay();
            break;
        case QMetaType::QTime:
            t->value = QDateTime(QDate(1899, 12, 30), v.value.toTime());
            break;
        default:
            t->value = v.value.toDateTime();
        }
    }
}

// Places bands on pages from the top of the printable area. The page headers, the page footers and
// the column header being repeated are kept between calls, so a page break inside place always
// redraws them.
class Layout {
public:
    Layout(const ReportTemplate& tpl, const QVector<CompiledBand>& bands, Scope& scope,
           const PrepareOptions& options)
        : m_tpl(tpl), m_bands(bands), m_scope(scope), m_options(options),
          m_area(tpl.page.printableMm())
    {
        for (const CompiledBand& b : m_bands) {
            if (b.band->type == Band::PageHeader)
                m_pageHeaders << &b;
            else if (b.band->type == Band::PageFooter)
                m_pageFooters << &b;
        }
    }

    // countOnly: lay out without evaluating texts (the first of two passes).
    bool run(bool countOnly, int pass, QVector<PreparedPage>* pages, QString* error)
    {
        // run can be called twice on the same Layout, so all of its state is reset here.
        m_countOnly = countOnly;
        m_pass = pass;
        m_pages = pages;
        m_error = error;
        m_sequence = 0;
        m_pageOpen = false;
        m_repeatHeader = nullptr;
        pages->clear();

        // The first page is opened before anything is placed, so its page headers come first.
        if (!newPage())
            return false;
        for (const CompiledBand& b : m_bands)
            if (b.band->type == Band::ReportTitle && !place(b, -1))
                return false;

        // A ColumnHeader belongs to the next MasterData band only. A second ColumnHeader before
        // that band replaces the first, and any band other than MasterData is skipped here.
        const CompiledBand* header = nullptr;
        for (const CompiledBand& b : m_bands) {
            if (b.band->type == Band::ColumnHeader) {
                header = &b;
                continue;
            }
            if (b.band->type != Band::MasterData)
                continue;
            if (!printData(b, header))
                return false;
            header = nullptr;
        }
        for (const CompiledBand& b : m_bands)
            if (b.band->type == Band::Summary && !place(b, -1))
                return false;
        return finishPage();
    }

private:
    const ReportTemplate& m_tpl;
    const QVector<CompiledBand>& m_bands;
    Scope& m_scope;
    const PrepareOptions& m_options;
    const QRectF m_area;
    QVector<const CompiledBand*> m_pageHeaders, m_pageFooters;

    bool m_countOnly = false;
    int m_pass = 1;
    QVector<PreparedPage>* m_pages = nullptr;
    QString* m_error = nullptr;
    PreparedPage m_page;
    bool m_pageOpen = false;
    bool m_pageHasBody = false;
    double m_y = 0;
    int m_sequence = 0;
    const CompiledBand* m_repeatHeader = nullptr;   // column header to repeat on new pages

    // Room above the page footers of the current page.
    double bottom() const
    {
        // Footers take space only on pages where they print. With printOnFirstPage off, page 1
        // gets their height back.
        double h = 0;
        for (const CompiledBand* f : m_pageFooters)
            if (m_scope.page > 1 || f->band->printOnFirstPage)
                h += f->band->heightMm;
        return m_area.bottom() - h;
    }
    // The 1e-6 tolerance lets a band that ends exactly at the footer line fit.
    bool fits(double h) const { return m_y + h <= bottom() + 1e-6; }

    bool printData(const CompiledBand& b, const CompiledBand* header)
    {
        const int rows = b.source ? b.source->rowCount() : 1;
        // A source with no rows prints nothing, not even its column header.
        if (rows == 0)
            return true;
        const double rowHeight = b.band->heightMm;
        // The check is skipped on an empty page, where moving on would not help. The header is
        // then placed even if the header and the row overflow together.
        if (header) {
            // The header goes with the first row: both on this page or both on the next.
            if (!fits(header->band->heightMm + rowHeight) && m_pageHasBody && !newPage())
                return false;
            if (!place(*header, -1))
                return false;
            // This is set after the header is placed, so only the later page breaks inside this
            // loop repeat it.
            if (header->band->repeatOnEveryPage)
                m_repeatHeader = header;
        }
        for (int r = 0; r < rows; ++r) {
            // Fields of this source now read row r. The row stays set after the loop, so later
            // bands see the last row.
            if (b.source)
                m_scope.currentRow[b.source] = r;
            m_scope.line = r + 1;
            if (!place(b, b.source ? r : -1))
                return false;
        }
        m_repeatHeader = nullptr;
        return true;
    }

    bool place(const CompiledBand& b, int dataRow)
    {
        const double h = b.band->heightMm;
        // The page must already have a body before a band moves to a new page. A band taller than
        // the whole area is placed on an empty page instead of opening pages forever.
        if (!fits(h) && m_pageHasBody && !newPage())
            return false;
        m_pageHasBody = true;
        return emitBand(b, dataRow, m_y, &m_y);
    }

    bool newPage()
    {
        if (m_pageOpen && !finishPage())
            return false;
        m_page = PreparedPage();
        m_page.sizeMm = m_tpl.page.sizeMm();
        m_page.marginsMm = m_tpl.page.marginsMm;
        m_pageOpen = true;
        m_pageHasBody = false;
        m_y = m_area.top();
        // The page number comes from the pages already finished, so it is right in both passes.
        m_scope.page = int(m_pages->size()) + 1;
        // In a one-pass run TotalPages is the number of the current page. Two-pass keeps the count
        // from the first pass.
        if (!m_tpl.twoPass)
            m_scope.totalPages = m_scope.page;
        for (const CompiledBand* h : m_pageHeaders)
            if ((m_scope.page > 1 || h->band->printOnFirstPage) && !emitBand(*h, -1, m_y, &m_y))
                return false;
        // The repeated header goes below the page headers, before any data row.
        if (m_repeatHeader && !emitBand(*m_repeatHeader, -1, m_y, &m_y))
            return false;
        return true;
    }

    bool finishPage()
    {
        // Footers are stacked downward from the line bottom() gives. Page is still the current
        // page, so printOnFirstPage is judged correctly.
        double y = bottom();
        for (const CompiledBand* f : m_pageFooters)
            if ((m_scope.page > 1 || f->band->printOnFirstPage) && !emitBand(*f, -1, y, &y))
                return false;
        m_pages->append(std::move(m_page));
        m_page = PreparedPage();
        m_pageOpen = false;
        // The callback receives the pages finished so far and the pass. Returning false stops
        // preparation with an error.
        if (m_options.progress && !m_options.progress(int(m_pages->size()), m_pass)) {
            if (m_error)
                *m_error = QStringLiteral("Подготовка отчёта прервана");
            return false;
        }
        return true;
    }

    // The lines of a text that change with the page: the text again as another page would
    // show it, compared line by line (all lines when even their number changes).
    quint32 pageLines(const CompiledObject& co, const QString& shown)
    {
        const int page = m_scope.page, total = m_scope.totalPages;
        // Page and total are moved by the same large offset and the text is evaluated again. Lines
        // that change are the ones that depend on the page. Both values are restored right after.
        m_scope.page = page + 1000003;
        m_scope.totalPages = total + 1000003;
        QString other, why;
        ExprValue unused;
        const bool ok = co.text.evaluate(m_scope, co.object->format, &other, &unused, &why);
        m_scope.page = page;
        m_scope.totalPages = total;
        const QStringList a = shown.split(u'\n'), b = other.split(u'\n');
        // When evaluation fails or the line count changes, ~0u marks every line.
        if (!ok || a.size() != b.size())
            return ~0u;
        quint32 lines = 0;
        for (int i = 0; i < a.size(); ++i)
            if (a[i] != b[i])
                lines |= 1u << std::min(i, 31);
        return lines;
    }

    bool emitBand(const CompiledBand& b, int dataRow, double y, double* nextY)
    {
        *nextY = y + b.band->heightMm;
        PreparedBand pb;
        pb.type = b.band->type;
        pb.name = b.band->name;
        pb.templateBand = b.index;
        pb.sequence = m_sequence++;
        pb.dataRow = dataRow;
        pb.line = dataRow >= 0 ? m_scope.line : 0;
        pb.rect = QRectF(m_area.left(), y, m_area.width(), b.band->heightMm);
        // The counting pass keeps only band geometry. Since band heights are fixed, its page
        // breaks match the second pass without evaluating any text.
        if (m_countOnly) {
            m_page.bands.append(std::move(pb));
            return true;
        }
        pb.texts.reserve(b.objects.size());
        for (const CompiledObject& co : b.objects) {
            const ReportObject& o = *co.object;
            // Object rectangles are relative to the band. They are moved by the left margin and
            // the band's y on the page.
            const QRectF r = o.rect.translated(m_area.left(), y);
            if (o.type == ReportObject::Line) {
                // A line runs from the top-left to the bottom-right of its rectangle.
                pb.lines.append(PreparedLine{r.topLeft(), r.bottomRight(), o.lineWidthMm, o.lineColor});
                continue;
            }
            PreparedText t = PreparedTextOf(o, r);
            t.format = o.format;
            t.column = co.column;
            t.objectName = o.name;
            ExprValue single;
            QString why;
            m_scope.pageAsked = false;
            if (!co.text.evaluate(m_scope, o.format, &t.text, &single, &why)) {
                if (m_error)
                    *m_error = QStringLiteral("%1, %2: %3")
                                   .arg(b.band->name.isEmpty() ? bandTypeName(b.band->type) : b.band->name,
                                        o.name.isEmpty() ? QStringLiteral("объект") : o.name, why);
                return false;
            }
            if (co.text.isSingleExpression())
                typeText(single, o.format, &t);
            // pageLines is computed only for texts that read <Page> or <TotalPages>. It costs a
            // second evaluation.
            if (m_scope.pageAsked)
                t.pageLines = pageLines(co, t.text);
            pb.texts.append(std::move(t));
        }
        m_page.bands.append(std::move(pb));
        return true;
    }
};

bool compileBands(const ReportTemplate& tpl, const DataSources& sources,
                  QVector<CompiledBand>* out, QString* error)
{
    out->reserve(tpl.bands.size());
    for (int i = 0; i < tpl.bands.size(); ++i) {
        const Band& band = tpl.bands[i];
        CompiledBand cb;
        cb.band = &band;
        cb.index = i;
        const QString bandName = band.name.isEmpty() ? bandTypeName(band.type) : band.name;
        if (band.type == Band::MasterData && !band.dataSource.isEmpty()) {
            cb.source = sources.find(band.dataSource);
            if (!cb.source) {
                if (error)
                    *error = QStringLiteral("%1: нет источника данных «%2»").arg(bandName, band.dataSource);
                return false;
            }
        }
        // This rule applies only to data bands with a source, because they repeat once per row.
        if (band.heightMm <= 0 && band.type == Band::MasterData && cb.source) {
            // Zero-height rows would never fill a page.
            if (error)
                *error = QStringLiteral("%1: высота бэнда данных должна быть больше нуля").arg(bandName);
            return false;
        }
        // Columns: text objects numbered left to right (then top to bottom).
        QVector<int> order;
        for (int k = 0; k < band.objects.size(); ++k)
            if (band.objects[k].type == ReportObject::Text)
                order << k;
        // The stable sort keeps band order for objects with the same left and top. For example,
        // text at (50,0), (10,8) and (10,2) gets columns 2, 1 and 0.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const QRectF& ra = band.objects[a].rect;
            const QRectF& rb = band.objects[b].rect;
            return ra.left() != rb.left() ? ra.left() < rb.left() : ra.top() < rb.top();
        });
        // Non-text objects keep column 0.
        QVector<int> columnOf(band.objects.size(), 0);
        for (int c = 0; c < order.size(); ++c)
            columnOf[order[c]] = c;
        for (int k = 0; k < band.objects.size(); ++k) {
            CompiledObject co;
            co.object = &band.objects[k];
            co.column = columnOf[k];
            if (co.object->type == ReportObject::Text) {
                QString why;
                if (!co.text.compile(co.object->text, &why)) {
                    if (error)
                        *error = QStringLiteral("%1, %2: %3")
                                     .arg(bandName,
                                          co.object->name.isEmpty() ? QStringLiteral("объект") : co.object->name,
                                          why);
                    return false;
                }
            }
            cb.objects.append(std::move(co));
        }
        out->append(std::move(cb));
    }
    return true;
}

} // namespace

bool prepare(const ReportTemplate& tpl, const DataSources& sources,
             const QVector<Variable>& variables, PreparedReport* out, QString* error,
             const PrepareOptions& options)
{
    out->clear();
    const QRectF area = tpl.page.printableMm();
    if (area.width() <= 0 || area.height() <= 0) {
        if (error)
            *error = QStringLiteral("Поля страницы не оставляют места для отчёта");
        return false;
    }
    QVector<CompiledBand> bands;
    if (!compileBands(tpl, sources, &bands, error))
        return false;

    // The caller's variables override the template's when the names match, ignoring case, and are
    // added when they do not match.
    QVector<Variable> vars = tpl.variables;
    for (const Variable& v : variables) {
        auto it = std::find_if(vars.begin(), vars.end(), [&](const Variable& x) {
            return x.name.compare(v.name, Qt::CaseInsensitive) == 0;
        });
        if (it == vars.end())
            vars.append(v);
        else
            it->expression = v.expression;
    }
    Scope scope(sources, vars, options.now);
    Layout layout(tpl, bands, scope, options);

    QVector<PreparedPage> pages;
    // The counting pass fixes totalPages. The row positions and the line counter it left behind
    // are then reset so the real pass starts fresh.
    if (tpl.twoPass) {
        if (!layout.run(true, 1, &pages, error))
            return false;
        scope.totalPages = int(pages.size());
        scope.currentRow.clear();
        scope.line = 0;
    }
    // In a one-pass template this is the only run, and it is still numbered pass 2 for the
    // progress callback.
    if (!layout.run(false, 2, &pages, error))
        return false;
    out->pages = std::move(pages);
    out->title = options.title;
    out->page = tpl.page;
    return true;
}

} // namespace report
