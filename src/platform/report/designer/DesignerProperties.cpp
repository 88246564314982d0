/*
 * Builds the designer's property panel as five group boxes (page, current band, selected objects,
 * their text settings, their line settings), with each widget wired to one DesignerDocument
 * editing operation. load() runs on the document's changed, selectionChanged, currentBandChanged
 * and sourcesChanged signals. It copies the template back into the widgets and decides which boxes
 * show. While it runs, m_loading is set, and every handler checks it, directly or through
 * pageEdit, editAll or editTexts, so refilling the widgets pushes no undo steps. The small setters
 * touch a widget only when its value differs, so the refresh that follows the user's own edit
 * leaves the widget being edited as it is.
 */
#include "DesignerProperties.h"

#include "DesignerDocument.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace report {

namespace {

// Skips the call when the box already holds v to within 1e-9, so a reload leaves an unchanged spin
// box untouched.
void setValue(QDoubleSpinBox* s, double v)
{
    if (std::abs(s->value() - v) > 1e-9)
        s->setValue(v);
}
void setChecked(QCheckBox* c, bool v)
{
    if (c->isChecked() != v)
        c->setChecked(v);
}
// Only replaces differing text, so a reload after an edit does not reset the line edit's cursor
// while its content already matches the template.
void setText(QLineEdit* e, const QString& v)
{
    if (e->text() != v)
        e->setText(v);
}
// When no item carries v, findData gives -1 and the combo keeps its current index. For example, a
// decimal separator other than ',' or '.' leaves m_decimal showing whatever it showed before.
void setComboData(QComboBox* c, const QVariant& v)
{
    const int i = c->findData(v);
    if (i >= 0 && c->currentIndex() != i)
        c->setCurrentIndex(i);
}
// Every combo this is used on is editable, so the edit text is set even when v is not among the
// items. For example, a pattern outside the presets still shows.
void setComboText(QComboBox* c, const QString& v)
{
    if (c->currentText() != v)
        c->setCurrentText(v);
}

// Zero margins keep a nested row flush with the other fields of the form; wrap() gives the
// parentless layout a widget to live in.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets)
{
    auto* l = new QHBoxLayout;
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets)
        l->addWidget(w);
    return l;
}

// Lets a row or grid of several widgets sit in a single form row as one field.
QWidget* wrap(QLayout* layout)
{
    auto* w = new QWidget;
    w->setLayout(layout);
    return w;
}

} // namespace

// The build* calls create every group box, so they must run before the boxes are added to the
// layout. The final load() fills the widgets once, because the connected signals only fire on
// later changes.
DesignerProperties::DesignerProperties(DesignerDocument* document, QWidget* parent)
    : QWidget(parent), m_doc(document)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    buildPage();
    buildBand();
    buildObject();
    layout->addWidget(m_pageBox);
    layout->addWidget(m_bandBox);
    layout->addWidget(m_objBox);
    layout->addWidget(m_textBox);
    layout->addWidget(m_lineBox);
    layout->addStretch(1);
    for (auto signal : {&DesignerDocument::changed, &DesignerDocument::selectionChanged,
                        &DesignerDocument::currentBandChanged, &DesignerDocument::sourcesChanged})
        connect(m_doc, signal, this, &DesignerProperties::load);
    load();
}

// Shared factory for millimetre fields: two decimals and the " мм" suffix. The padding fields
// later remove the suffix because their row label already names the unit.
QDoubleSpinBox* DesignerProperties::mmSpin(const QString& name, double min, double max, double step)
{
    auto* s = new QDoubleSpinBox;
    s->setObjectName(name);
    s->setRange(min, max);
    s->setDecimals(2);
    s->setSingleStep(step);
    s->setKeyboardTracking(false);   // one change per Enter or focus change, not per digit typed
    s->setSuffix(QStringLiteral(" мм"));
    return s;
}

// The button's colour is not kept here; setColorButton stores it on the button and the click
// handlers read it back.
QPushButton* DesignerProperties::colorButton(const QString& name)
{
    auto* b = new QPushButton;
    b->setObjectName(name);
    b->setFixedWidth(48);
    return b;
}

// Stores the colour in the dynamic "color" property, which the click handlers pass to QColorDialog
// as the starting colour. An invalid colour means none: the background style is cleared and the
// button reads "нет". A valid one such as #ff0000 paints the button and becomes its tooltip.
void DesignerProperties::setColorButton(QPushButton* b, const QColor& c)
{
    b->setProperty("color", c);
    b->setStyleSheet(c.isValid() ? QStringLiteral("background-color: %1").arg(c.name())
                                 : QString());
    b->setText(c.isValid() ? QString() : QStringLiteral("нет"));
    b->setToolTip(c.isValid() ? c.name() : QStringLiteral("Прозрачный"));
}

// Page fields edit the whole template through editReport. Width and height share one step
// description, as do the four margins.
void DesignerProperties::buildPage()
{
    m_pageBox = new QGroupBox(QStringLiteral("Страница"));
    auto* f = new QFormLayout(m_pageBox);
    m_pageW = mmSpin(QStringLiteral("pageWidth"), 10, 2000);
    m_pageH = mmSpin(QStringLiteral("pageHeight"), 10, 2000);
    m_orient = new QComboBox;
    m_orient->setObjectName(QStringLiteral("pageOrientation"));
    m_orient->addItem(QStringLiteral("Книжная"), false);
    m_orient->addItem(QStringLiteral("Альбомная"), true);
    m_mL = mmSpin(QStringLiteral("marginLeft"), 0, 200);
    m_mT = mmSpin(QStringLiteral("marginTop"), 0, 200);
    m_mR = mmSpin(QStringLiteral("marginRight"), 0, 200);
    m_mB = mmSpin(QStringLiteral("marginBottom"), 0, 200);
    m_twoPass = new QCheckBox(QStringLiteral("Два прохода (число страниц на первой)"));
    m_twoPass->setObjectName(QStringLiteral("twoPass"));
    f->addRow(QStringLiteral("Ширина бумаги:"), m_pageW);
    f->addRow(QStringLiteral("Высота бумаги:"), m_pageH);
    f->addRow(QStringLiteral("Ориентация:"), m_orient);
    f->addRow(QStringLiteral("Поле слева:"), m_mL);
    f->addRow(QStringLiteral("Поле сверху:"), m_mT);
    f->addRow(QStringLiteral("Поле справа:"), m_mR);
    f->addRow(QStringLiteral("Поле снизу:"), m_mB);
    f->addRow(m_twoPass);

    // The single m_loading gate for page fields. The connects below capture this lambda by copy
    // along with this.
    auto pageEdit = [this](const QString& what, std::function<void(ReportTemplate&)> change) {
        if (!m_loading)
            m_doc->editReport(what, change);
    };
    connect(m_pageW, &QDoubleSpinBox::valueChanged, this, [=](double v) {
        pageEdit(QStringLiteral("Размер бумаги"), [v](ReportTemplate& t) { t.page.widthMm = v; });
    });
    connect(m_pageH, &QDoubleSpinBox::valueChanged, this, [=](double v) {
        pageEdit(QStringLiteral("Размер бумаги"), [v](ReportTemplate& t) { t.page.heightMm = v; });
    });
    // Index 0 is portrait and 1 is landscape. The handler uses the index, while load() selects by
    // the item data false/true; both give the same pairing.
    connect(m_orient, &QComboBox::currentIndexChanged, this, [=](int i) {
        pageEdit(QStringLiteral("Ориентация"), [i](ReportTemplate& t) { t.page.landscape = i == 1; });
    });
    // Sides are numbered 0 left, 1 top, 2 right, 3 bottom, and the nested conditional inside each
    // handler decodes that number.
    const QVector<QPair<QDoubleSpinBox*, int>> margins{{m_mL, 0}, {m_mT, 1}, {m_mR, 2}, {m_mB, 3}};
    for (const auto& [spin, side] : margins) {
        connect(spin, &QDoubleSpinBox::valueChanged, this, [=, side = side](double v) {
            pageEdit(QStringLiteral("Поля страницы"), [side, v](ReportTemplate& t) {
                QMarginsF& m = t.page.marginsMm;
                // Picks one setter per side. For example, side 2 with v = 15 sets only the right
                // margin to 15 mm and keeps the other three.
                side == 0 ? m.setLeft(v) : side == 1 ? m.setTop(v) : side == 2 ? m.setRight(v) : m.setBottom(v);
            });
        });
    }
    connect(m_twoPass, &QCheckBox::toggled, this, [=](bool on) {
        pageEdit(QStringLiteral("Два прохода"), [on](ReportTemplate& t) { t.twoPass = on; });
    });
}

// Band fields act on the document's current band. load() shows this box only when nothing is
// selected and that band index exists.
void DesignerProperties::buildBand()
{
    m_bandBox = new QGroupBox(QStringLiteral("Бэнд"));
    auto* f = new QFormLayout(m_bandBox);
    m_bandType = new QLabel;
    m_bandName = new QLineEdit;
    m_bandName->setObjectName(QStringLiteral("bandName"));
    m_bandHeight = mmSpin(QStringLiteral("bandHeight"), 0, 1000);
    m_bandSource = new QComboBox;
    m_bandSource->setObjectName(QStringLiteral("bandSource"));
    m_bandSource->setEditable(true);
    m_bandRepeat = new QCheckBox(QStringLiteral("Повторять на каждой странице"));
    m_bandRepeat->setObjectName(QStringLiteral("bandRepeat"));
    f->addRow(QStringLiteral("Вид:"), m_bandType);
    f->addRow(QStringLiteral("Имя:"), m_bandName);
    f->addRow(QStringLiteral("Высота:"), m_bandHeight);
    f->addRow(QStringLiteral("Источник данных:"), m_bandSource);
    f->addRow(m_bandRepeat);
    m_bandFirstPage = new QCheckBox(QStringLiteral("Печатать на первой странице"));
    m_bandFirstPage->setObjectName(QStringLiteral("bandFirstPage"));
    f->addRow(m_bandFirstPage);
    connect(m_bandFirstPage, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loading)
            m_doc->editBand(QStringLiteral("Печать на первой странице"), [on](Band& b) { b.printOnFirstPage = on; });
    });

    // Applied only when editing finishes, and trimmed. An empty name pushes no step and is left in
    // the field as typed.
    connect(m_bandName, &QLineEdit::editingFinished, this, [this] {
        const QString name = m_bandName->text().trimmed();
        if (!m_loading && !name.isEmpty())
            m_doc->editBand(QStringLiteral("Имя бэнда"), [name](Band& b) { b.name = name; });
    });
    // Goes through setBandHeight with currentBand() rather than editBand, so the height is passed
    // as the band's index and a value.
    connect(m_bandHeight, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!m_loading)
            m_doc->setBandHeight(m_doc->currentBand(), v);
    });
    // currentTextChanged fires for each change of the editable combo's text, typed or picked. Each
    // one is passed on trimmed while not loading.
    connect(m_bandSource, &QComboBox::currentTextChanged, this, [this](const QString& s) {
        if (!m_loading)
            m_doc->editBand(QStringLiteral("Источник данных"), [s](Band& b) { b.dataSource = s.trimmed(); });
    });
    connect(m_bandRepeat, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loading)
            m_doc->editBand(QStringLiteral("Повтор заголовка"), [on](Band& b) { b.repeatOnEveryPage = on; });
    });
}

// Every object edit in this panel funnels through here. The mergeKey is handed on so consecutive
// edits with the same key make one undo step.
void DesignerProperties::editAll(const QString& what, const std::function<void(ReportObject&)>& change,
                                 const QString& mergeKey)
{
    if (!m_loading)
        m_doc->editObjects(what, change, mergeKey);
}

void DesignerProperties::editTexts(const QString& what, const std::function<void(ReportObject&)>& change,
                                   const QString& mergeKey)
{
    // Text properties leave the lines of a mixed selection alone.
    editAll(what, [change](ReportObject& o) {
        if (o.type == ReportObject::Text)
            change(o);
    }, mergeKey);
}

void DesignerProperties::buildObject()
{
    // Geometry and name: any object.
    m_objBox = new QGroupBox(QStringLiteral("Объект"));
    auto* f = new QFormLayout(m_objBox);
    m_objKind = new QLabel;
    m_objName = new QLineEdit;
    m_objName->setObjectName(QStringLiteral("objectName"));
    // Positions may go negative down to -1000 mm while width and height start at 0. All four step
    // by 0.1 mm.
    m_x = mmSpin(QStringLiteral("objectLeft"), -1000, 2000, 0.1);
    m_y = mmSpin(QStringLiteral("objectTop"), -1000, 2000, 0.1);
    m_w = mmSpin(QStringLiteral("objectWidth"), 0, 2000, 0.1);
    m_h = mmSpin(QStringLiteral("objectHeight"), 0, 2000, 0.1);
    f->addRow(QStringLiteral("Вид:"), m_objKind);
    f->addRow(QStringLiteral("Имя:"), m_objName);
    f->addRow(QStringLiteral("Слева:"), m_x);
    f->addRow(QStringLiteral("Сверху:"), m_y);
    f->addRow(QStringLiteral("Ширина:"), m_w);
    f->addRow(QStringLiteral("Высота:"), m_h);
    // Acts only for a single selection, matching load(), which disables the field otherwise.
    connect(m_objName, &QLineEdit::editingFinished, this, [this] {
        const QString name = m_objName->text().trimmed();
        if (m_loading || m_doc->selection().size() != 1)
            return;
        const ReportObject* self = m_doc->object(m_doc->selection().first());
        // Nothing is pushed when the name is unchanged or the selected reference no longer
        // resolves to an object.
        if (!self || self->name == name)
            return;
        // Names tell objects apart in exports and messages: no two alike.
        for (const Band& b : m_doc->reportTemplate().bands) {
            for (const ReportObject& o : b.objects) {
                // The comparison ignores case and skips the object itself by address. For example,
                // "memo1" is refused while another object is called "Memo1", but renaming "memo1"
                // to "Memo1" on the same object is allowed. An empty name skips the check.
                if (&o != self && !name.isEmpty() && o.name.compare(name, Qt::CaseInsensitive) == 0) {
                    QMessageBox::warning(this, QApplication::applicationName(),
                                         QStringLiteral("Объект с именем «%1» уже есть.").arg(name));
                    // Restores the object's current name with m_loading set, so putting the text
                    // back cannot itself turn into an edit.
                    m_loading = true;
                    m_objName->setText(self->name);
                    m_loading = false;
                    return;
                }
            }
        }
        editAll(QStringLiteral("Имя объекта"), [name](ReportObject& o) { o.name = name; });
    });
    connect(m_x, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        // moveLeft keeps the width and setWidth keeps the left edge. With several objects
        // selected, each gets the same value.
        editAll(QStringLiteral("Положение"), [v](ReportObject& o) { o.rect.moveLeft(v); });
    });
    connect(m_y, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        editAll(QStringLiteral("Положение"), [v](ReportObject& o) { o.rect.moveTop(v); });
    });
    connect(m_w, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        editAll(QStringLiteral("Размер"), [v](ReportObject& o) { o.rect.setWidth(v); });
    });
    connect(m_h, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        editAll(QStringLiteral("Размер"), [v](ReportObject& o) { o.rect.setHeight(v); });
    });

    // Text objects.
    m_textBox = new QGroupBox(QStringLiteral("Текст"));
    auto* t = new QFormLayout(m_textBox);
    m_text = new QPlainTextEdit;
    m_text->setObjectName(QStringLiteral("objectText"));
    // Tab moves focus out instead of inserting a tab character. Each keystroke reaches commitText
    // through textChanged.
    m_text->setTabChangesFocus(true);
    m_text->setMinimumHeight(60);
    m_text->setMaximumHeight(90);
    m_text->setToolTip(QStringLiteral("Выражения в квадратных скобках: [Переменная], [<Page>], [Источник.\"ПОЛЕ\"]"));
    t->addRow(m_text);
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] { commitText(); });

    // Family names as the template writes them: "Arial" stays "Arial" even where it is drawn
    // with a metric-compatible face.
    m_family = new QComboBox;
    m_family->setObjectName(QStringLiteral("fontFamily"));
    m_family->setEditable(true);
    // A family typed by hand is applied to the objects but not added to the list.
    m_family->setInsertPolicy(QComboBox::NoInsert);
    m_family->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_family->setMinimumContentsLength(12);
    // The three families come first, then every installed family not already listed, compared
    // without regard to case.
    QStringList families{QStringLiteral("Arial"), QStringLiteral("Times New Roman"), QStringLiteral("Courier New")};
    for (const QString& f : QFontDatabase::families())
        if (!families.contains(f, Qt::CaseInsensitive))
            families << f;
    m_family->addItems(families);
    m_size = new QDoubleSpinBox;
    m_size->setObjectName(QStringLiteral("fontSize"));
    m_size->setRange(1, 200);
    m_size->setDecimals(1);
    m_size->setKeyboardTracking(false);
    m_size->setSuffix(QStringLiteral(" пт"));
    m_bold = new QCheckBox(QStringLiteral("Ж"));
    m_bold->setObjectName(QStringLiteral("fontBold"));
    m_bold->setToolTip(QStringLiteral("Полужирный"));
    m_italic = new QCheckBox(QStringLiteral("К"));
    m_italic->setObjectName(QStringLiteral("fontItalic"));
    m_italic->setToolTip(QStringLiteral("Курсив"));
    m_underline = new QCheckBox(QStringLiteral("Ч"));
    m_underline->setObjectName(QStringLiteral("fontUnderline"));
    m_underline->setToolTip(QStringLiteral("Подчёркнутый"));
    m_fontColor = colorButton(QStringLiteral("fontColor"));
    t->addRow(QStringLiteral("Шрифт:"), m_family);
    t->addRow(QStringLiteral("Размер:"), wrap(row({m_size, m_fontColor})));
    t->addRow(QStringLiteral("Начертание:"), wrap(row({m_bold, m_italic, m_underline})));
    // Runs both when a family is picked from the list and when typing in the field finishes. Blank
    // text is ignored.
    auto setFamily = [this] {
        const QString fam = m_family->currentText().trimmed();
        if (!fam.isEmpty())
            editTexts(QStringLiteral("Шрифт"), [fam](ReportObject& o) { o.font.family = fam; });
    };
    connect(m_family, &QComboBox::activated, this, setFamily);
    connect(m_family->lineEdit(), &QLineEdit::editingFinished, this, setFamily);
    connect(m_size, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        editTexts(QStringLiteral("Размер шрифта"), [v](ReportObject& o) { o.font.sizePt = v; });
    });
    connect(m_bold, &QCheckBox::toggled, this, [this](bool on) {
        editTexts(QStringLiteral("Полужирный"), [on](ReportObject& o) { o.font.bold = on; });
    });
    connect(m_italic, &QCheckBox::toggled, this, [this](bool on) {
        editTexts(QStringLiteral("Курсив"), [on](ReportObject& o) { o.font.italic = on; });
    });
    connect(m_underline, &QCheckBox::toggled, this, [this](bool on) {
        editTexts(QStringLiteral("Подчёркнутый"), [on](ReportObject& o) { o.font.underline = on; });
    });
    connect(m_fontColor, &QPushButton::clicked, this, [this] {
        // QColorDialog returns an invalid colour on cancel, so cancelling pushes no step.
        const QColor c = QColorDialog::getColor(m_fontColor->property("color").value<QColor>(), this);
        if (c.isValid())
            editTexts(QStringLiteral("Цвет текста"), [c](ReportObject& o) { o.font.color = c; });
    });

    // Item data are Qt alignment flags as ints. load() selects the item by masking the object's
    // alignment.
    m_halign = new QComboBox;
    m_halign->setObjectName(QStringLiteral("halign"));
    m_halign->addItem(QStringLiteral("Слева"), int(Qt::AlignLeft));
    m_halign->addItem(QStringLiteral("По центру"), int(Qt::AlignHCenter));
    m_halign->addItem(QStringLiteral("Справа"), int(Qt::AlignRight));
    m_halign->addItem(QStringLiteral("По ширине"), int(Qt::AlignJustify));
    m_valign = new QComboBox;
    m_valign->setObjectName(QStringLiteral("valign"));
    m_valign->addItem(QStringLiteral("Сверху"), int(Qt::AlignTop));
    m_valign->addItem(QStringLiteral("По центру"), int(Qt::AlignVCenter));
    m_valign->addItem(QStringLiteral("Снизу"), int(Qt::AlignBottom));
    t->addRow(QStringLiteral("Выравнивание:"), wrap(row({m_halign, m_valign})));
    connect(m_halign, &QComboBox::currentIndexChanged, this, [this](int) {
        const int h = m_halign->currentData().toInt();
        editTexts(QStringLiteral("Выравнивание"), [h](ReportObject& o) {
            // Replaces only the horizontal bits. For example, AlignRight|AlignVCenter with "По
            // центру" chosen becomes AlignHCenter|AlignVCenter.
            o.alignment = Qt::Alignment(h) | (o.alignment & Qt::AlignVertical_Mask);
        });
    });
    connect(m_valign, &QComboBox::currentIndexChanged, this, [this](int) {
        const int v = m_valign->currentData().toInt();
        editTexts(QStringLiteral("Выравнивание"), [v](ReportObject& o) {
            o.alignment = Qt::Alignment(v) | (o.alignment & Qt::AlignHorizontal_Mask);
        });
    });

    m_fLeft = new QCheckBox(QStringLiteral("слева"));
    m_fLeft->setObjectName(QStringLiteral("frameLeft"));
    m_fTop = new QCheckBox(QStringLiteral("сверху"));
    m_fTop->setObjectName(QStringLiteral("frameTop"));
    m_fRight = new QCheckBox(QStringLiteral("справа"));
    m_fRight->setObjectName(QStringLiteral("frameRight"));
    m_fBottom = new QCheckBox(QStringLiteral("снизу"));
    m_fBottom->setObjectName(QStringLiteral("frameBottom"));
    auto* all = new QPushButton(QStringLiteral("Все"));
    all->setObjectName(QStringLiteral("frameAll"));
    auto* none = new QPushButton(QStringLiteral("Нет"));
    none->setObjectName(QStringLiteral("frameNone"));
    // Frame width runs from 0.05 to 5 mm in 0.05 mm steps.
    m_frameWidth = mmSpin(QStringLiteral("frameWidth"), 0.05, 5, 0.05);
    m_frameColor = colorButton(QStringLiteral("frameColor"));
    auto* frameGrid = new QGridLayout;
    frameGrid->setContentsMargins(0, 0, 0, 0);
    frameGrid->addWidget(m_fLeft, 0, 0);
    frameGrid->addWidget(m_fTop, 0, 1);
    frameGrid->addWidget(m_fRight, 1, 0);
    frameGrid->addWidget(m_fBottom, 1, 1);
    frameGrid->addWidget(all, 2, 0);
    frameGrid->addWidget(none, 2, 1);
    frameGrid->addWidget(m_frameWidth, 3, 0);
    frameGrid->addWidget(m_frameColor, 3, 1);
    t->addRow(QStringLiteral("Рамка:"), wrap(frameGrid));
    const QVector<QPair<QCheckBox*, int>> sides{{m_fLeft, Frame::Left}, {m_fTop, Frame::Top},
                                                {m_fRight, Frame::Right}, {m_fBottom, Frame::Bottom}};
    for (const auto& [box, side] : sides) {
        connect(box, &QCheckBox::toggled, this, [this, side = side](bool on) {
            editTexts(QStringLiteral("Рамка"), [side, on](ReportObject& o) {
                // Sets or clears only this side's bit. For example, unticking "сверху" on a frame
                // with all sides keeps left, right and bottom.
                o.frame.sides = on ? (o.frame.sides | side) : (o.frame.sides & ~side);
            });
        });
    }
    // These buttons replace the whole side mask, so they may toggle several checkboxes on the next
    // load.
    connect(all, &QPushButton::clicked, this, [this] {
        editTexts(QStringLiteral("Рамка"), [](ReportObject& o) { o.frame.sides = Frame::All; });
    });
    connect(none, &QPushButton::clicked, this, [this] {
        editTexts(QStringLiteral("Рамка"), [](ReportObject& o) { o.frame.sides = Frame::None; });
    });
    connect(m_frameWidth, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        editTexts(QStringLiteral("Толщина рамки"), [v](ReportObject& o) { o.frame.widthMm = v; });
    });
    connect(m_frameColor, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(m_frameColor->property("color").value<QColor>(), this);
        if (c.isValid())
            editTexts(QStringLiteral("Цвет рамки"), [c](ReportObject& o) { o.frame.color = c; });
    });

    m_fillOn = new QCheckBox(QStringLiteral("заливка"));
    m_fillOn->setObjectName(QStringLiteral("fillOn"));
    m_fill = colorButton(QStringLiteral("fillColor"));
    t->addRow(QStringLiteral("Фон:"), wrap(row({m_fillOn, m_fill})));
    connect(m_fillOn, &QCheckBox::toggled, this, [this](bool on) {
        // A new fill starts as the light grey of table headers.
        editTexts(QStringLiteral("Заливка"), [on](ReportObject& o) {
            // Turning fill on keeps a colour that is already valid. Turning it off stores an
            // invalid QColor, which load() reads as "no fill".
            o.fill = on ? (o.fill.isValid() ? o.fill : QColor(228, 228, 228)) : QColor();
        });
    });
    connect(m_fill, &QPushButton::clicked, this, [this] {
        QColor start = m_fill->property("color").value<QColor>();
        // Picking a colour here turns fill on as well, since the object then holds a valid colour.
        // The dialog starts at the header grey when there is no fill yet.
        const QColor c = QColorDialog::getColor(start.isValid() ? start : QColor(228, 228, 228), this);
        if (c.isValid())
            editTexts(QStringLiteral("Заливка"), [c](ReportObject& o) { o.fill = c; });
    });

    m_pL = mmSpin(QStringLiteral("paddingLeft"), 0, 100, 0.1);
    m_pT = mmSpin(QStringLiteral("paddingTop"), 0, 100, 0.1);
    m_pR = mmSpin(QStringLiteral("paddingRight"), 0, 100, 0.1);
    m_pB = mmSpin(QStringLiteral("paddingBottom"), 0, 100, 0.1);
    // The unit is in the row label, so the per-field suffix is removed. Tooltips name the sides,
    // which use the same 0–3 numbering as the margins.
    for (QDoubleSpinBox* s : {m_pL, m_pT, m_pR, m_pB})
        s->setSuffix(QString());
    auto* pad = new QGridLayout;
    pad->setContentsMargins(0, 0, 0, 0);
    m_pL->setToolTip(QStringLiteral("слева"));
    m_pT->setToolTip(QStringLiteral("сверху"));
    m_pR->setToolTip(QStringLiteral("справа"));
    m_pB->setToolTip(QStringLiteral("снизу"));
    pad->addWidget(m_pL, 0, 0);
    pad->addWidget(m_pT, 0, 1);
    pad->addWidget(m_pR, 1, 0);
    pad->addWidget(m_pB, 1, 1);
    t->addRow(QStringLiteral("Отступы, мм\n(лев. верх.\nправ. ниж.):"), wrap(pad));
    const QVector<QPair<QDoubleSpinBox*, int>> pads{{m_pL, 0}, {m_pT, 1}, {m_pR, 2}, {m_pB, 3}};
    for (const auto& [spin, side] : pads) {
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this, side = side](double v) {
            editTexts(QStringLiteral("Отступы"), [side, v](ReportObject& o) {
                QMarginsF& m = o.padding;
                side == 0 ? m.setLeft(v) : side == 1 ? m.setTop(v) : side == 2 ? m.setRight(v) : m.setBottom(v);
            });
        });
    }

    m_wrap = new QCheckBox(QStringLiteral("Переносить по словам"));
    m_wrap->setObjectName(QStringLiteral("wordWrap"));
    t->addRow(m_wrap);
    connect(m_wrap, &QCheckBox::toggled, this, [this](bool on) {
        editTexts(QStringLiteral("Перенос"), [on](ReportObject& o) { o.wordWrap = on; });
    });

    // Item data are DisplayFormat::Kind values as ints.
    m_format = new QComboBox;
    m_format->setObjectName(QStringLiteral("formatKind"));
    m_format->addItem(QStringLiteral("Нет"), int(DisplayFormat::None));
    m_format->addItem(QStringLiteral("Число"), int(DisplayFormat::Number));
    m_format->addItem(QStringLiteral("Дата и время"), int(DisplayFormat::DateTime));
    m_pattern = new QComboBox;
    m_pattern->setObjectName(QStringLiteral("formatPattern"));
    m_pattern->setEditable(true);
    m_pattern->setInsertPolicy(QComboBox::NoInsert);
    m_decimal = new QComboBox;
    m_decimal->setObjectName(QStringLiteral("formatDecimal"));
    m_decimal->addItem(QStringLiteral(","), QStringLiteral(","));
    m_decimal->addItem(QStringLiteral("."), QStringLiteral("."));
    m_decimal->setToolTip(QStringLiteral("Десятичный разделитель"));
    t->addRow(QStringLiteral("Формат:"), wrap(row({m_format, m_decimal})));
    t->addRow(QStringLiteral("Шаблон:"), m_pattern);
    connect(m_format, &QComboBox::currentIndexChanged, this, [this](int) {
        const auto kind = DisplayFormat::Kind(m_format->currentData().toInt());
        editTexts(QStringLiteral("Формат"), [kind](ReportObject& o) {
            // Objects already of the chosen kind keep their pattern. The others get that kind's
            // default, e.g. switching Number to DateTime sets "dd.MM.yyyy HH:mm".
            if (o.format.kind == kind)
                return;
            o.format.kind = kind;
            o.format.pattern = kind == DisplayFormat::Number     ? QStringLiteral("%2.2f")
                               : kind == DisplayFormat::DateTime ? QStringLiteral("dd.MM.yyyy HH:mm")
                                                                 : QString();
            // A switch to Number also resets the separator to a comma, so the number default reads
            // like "%2.2f" with ','.
            if (kind == DisplayFormat::Number)
                o.format.decimalSeparator = u',';
        });
    });
    // A typed pattern is committed when editing finishes. Objects whose format kind is None are
    // left alone.
    connect(m_pattern->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        const QString p = m_pattern->currentText();
        editTexts(QStringLiteral("Шаблон формата"), [p](ReportObject& o) {
            if (o.format.kind != DisplayFormat::None)
                o.format.pattern = p;
        });
    });
    // Picking a preset from the list is committed the same way as typing one.
    connect(m_pattern, &QComboBox::activated, this, [this](int) {
        const QString p = m_pattern->currentText();
        editTexts(QStringLiteral("Шаблон формата"), [p](ReportObject& o) {
            if (o.format.kind != DisplayFormat::None)
                o.format.pattern = p;
        });
    });
    connect(m_decimal, &QComboBox::currentIndexChanged, this, [this](int) {
        // The item data is a one-character string; its first character is the separator.
        const QChar c = m_decimal->currentData().toString().at(0);
        editTexts(QStringLiteral("Десятичный разделитель"), [c](ReportObject& o) { o.format.decimalSeparator = c; });
    });

    // Lines.
    m_lineBox = new QGroupBox(QStringLiteral("Линия"));
    auto* l = new QFormLayout(m_lineBox);
    m_lineWidth = mmSpin(QStringLiteral("lineWidth"), 0.05, 10, 0.05);
    m_lineColor = colorButton(QStringLiteral("lineColor"));
    l->addRow(QStringLiteral("Толщина:"), m_lineWidth);
    l->addRow(QStringLiteral("Цвет:"), m_lineColor);
    connect(m_lineWidth, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        // Line properties filter on the object type here, as editTexts does for text, so texts in
        // a mixed selection are not touched.
        editAll(QStringLiteral("Толщина линии"), [v](ReportObject& o) {
            if (o.type == ReportObject::Line)
                o.lineWidthMm = v;
        });
    });
    connect(m_lineColor, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(m_lineColor->property("color").value<QColor>(), this);
        if (c.isValid())
            editAll(QStringLiteral("Цвет линии"), [c](ReportObject& o) {
                if (o.type == ReportObject::Line)
                    o.lineColor = c;
            });
    });
}

// Called on every textChanged. Does nothing during load(), when setPlainText also fires that
// signal.
void DesignerProperties::commitText()
{
    if (m_loading)
        return;
    const QString text = m_text->toPlainText();
    const QVector<ObjectRef> sel = m_doc->selection();
    QString key = QStringLiteral("text");
    // The key lists every selected reference. For example, band 0 object 2 gives "text:0.2", and
    // adding band 1 object 0 gives "text:0.2:1.0". Keystrokes with the same key merge.
    for (const ObjectRef& r : sel)
        key += QStringLiteral(":%1.%2").arg(r.band).arg(r.object);
    // Typing into one object is one step until the selection changes.
    editTexts(QStringLiteral("Текст"), [text](ReportObject& o) { o.text = text; }, key);
}

// Every widget update below happens with m_loading set, so the signals it triggers push nothing.
// The flag is cleared only at the end.
void DesignerProperties::load()
{
    m_loading = true;
    const QVector<ObjectRef> sel = m_doc->selection();
    const ReportTemplate& tpl = m_doc->reportTemplate();
    const int band = m_doc->currentBand();

    // Decided here, not read back from the widgets: a panel not on screen yet is not "visible".
    const bool showPage = sel.isEmpty() && band < 0;
    // With a selection, neither page nor band shows. A current band index past the end of bands
    // hides both as well.
    const bool showBand = sel.isEmpty() && band >= 0 && band < tpl.bands.size();
    m_pageBox->setVisible(showPage);
    m_bandBox->setVisible(showBand);
    const ReportObject* first = sel.isEmpty() ? nullptr : m_doc->object(sel.first());
    bool anyText = false, anyLine = false;
    for (const ObjectRef& r : sel)
        if (const ReportObject* o = m_doc->object(r))
            (o->type == ReportObject::Text ? anyText : anyLine) = true;
    m_objBox->setVisible(first);
    m_textBox->setVisible(anyText);
    m_lineBox->setVisible(anyLine);

    if (showPage) {
        setValue(m_pageW, tpl.page.widthMm);
        setValue(m_pageH, tpl.page.heightMm);
        setComboData(m_orient, tpl.page.landscape);
        setValue(m_mL, tpl.page.marginsMm.left());
        setValue(m_mT, tpl.page.marginsMm.top());
        setValue(m_mR, tpl.page.marginsMm.right());
        setValue(m_mB, tpl.page.marginsMm.bottom());
        setChecked(m_twoPass, tpl.twoPass);
    }
    if (showBand) {
        const Band& b = tpl.bands[band];
        m_bandType->setText(bandTypeCaption(b.type));
        setText(m_bandName, b.name);
        setValue(m_bandHeight, b.heightMm);
        // Only MasterData bands read a data source, so the combo is disabled for the other band
        // types.
        m_bandSource->setEnabled(b.type == Band::MasterData);
        QStringList names = m_doc->sourceNames();
        // A source the band names but the current sources don't offer is put first, so the combo
        // can still show it. For example, band source "Old" with offered {"Orders"} gives {"Old",
        // "Orders"}.
        if (!b.dataSource.isEmpty() && !names.contains(b.dataSource, Qt::CaseInsensitive))
            names.prepend(b.dataSource);
        QStringList items;
        for (int i = 0; i < m_bandSource->count(); ++i)
            items << m_bandSource->itemText(i);
        // The list is rebuilt only when it differs, since clearing the combo would also reset its
        // text.
        if (items != names) {
            m_bandSource->clear();
            m_bandSource->addItems(names);
        }
        setComboText(m_bandSource, b.dataSource);
        // The repeat option is offered only for ColumnHeader bands and the first-page option only
        // for page header and footer bands. Both checkboxes are still set from the band.
        m_bandRepeat->setVisible(b.type == Band::ColumnHeader);
        setChecked(m_bandRepeat, b.repeatOnEveryPage);
        m_bandFirstPage->setVisible(b.type == Band::PageHeader || b.type == Band::PageFooter);
        setChecked(m_bandFirstPage, b.printOnFirstPage);
    }
    if (first) {
        // Several objects: the panel shows the first; an edit reaches all of them.
        m_objKind->setText(sel.size() > 1 ? QStringLiteral("выбрано объектов: %1").arg(sel.size())
                           : first->type == ReportObject::Text ? QStringLiteral("Текст")
                                                               : QStringLiteral("Линия"));
        m_objName->setEnabled(sel.size() == 1);
        setText(m_objName, first->name);
        setValue(m_x, first->rect.left());
        setValue(m_y, first->rect.top());
        setValue(m_w, first->rect.width());
        setValue(m_h, first->rect.height());
        // The text and line boxes show the first text and the first line of the selection, which
        // may differ from the first selected object that the geometry fields show.
        const ReportObject* text = nullptr;
        const ReportObject* line = nullptr;
        for (const ObjectRef& r : sel) {
            const ReportObject* o = m_doc->object(r);
            if (o && o->type == ReportObject::Text && !text)
                text = o;
            if (o && o->type == ReportObject::Line && !line)
                line = o;
        }
        if (text) {
            // Compared first because setPlainText resets the cursor and undo history of the
            // editor. Typing triggers commitText, then load(), which must leave the editor alone.
            if (m_text->toPlainText() != text->text)
                m_text->setPlainText(text->text);
            setComboText(m_family, text->font.family);
            setValue(m_size, text->font.sizePt);
            setChecked(m_bold, text->font.bold);
            setChecked(m_italic, text->font.italic);
            setChecked(m_underline, text->font.underline);
            setColorButton(m_fontColor, text->font.color);
            setComboData(m_halign, int(text->alignment & Qt::AlignHorizontal_Mask));
            setComboData(m_valign, int(text->alignment & Qt::AlignVertical_Mask));
            setChecked(m_fLeft, text->frame.has(Frame::Left));
            setChecked(m_fTop, text->frame.has(Frame::Top));
            setChecked(m_fRight, text->frame.has(Frame::Right));
            setChecked(m_fBottom, text->frame.has(Frame::Bottom));
            setValue(m_frameWidth, text->frame.widthMm);
            setColorButton(m_frameColor, text->frame.color);
            setChecked(m_fillOn, text->fill.isValid());
            setColorButton(m_fill, text->fill);
            setValue(m_pL, text->padding.left());
            setValue(m_pT, text->padding.top());
            setValue(m_pR, text->padding.right());
            setValue(m_pB, text->padding.bottom());
            setChecked(m_wrap, text->wordWrap);
            setComboData(m_format, int(text->format.kind));
            // Each format kind offers its own presets in the pattern list, and None offers none.
            const QStringList presets = text->format.kind == DisplayFormat::Number
                                            ? QStringList{QStringLiteral("%2.2f"), QStringLiteral("%.1f"),
                                                          QStringLiteral("%.3f"), QStringLiteral("%d"), QStringLiteral("%g")}
                                        : text->format.kind == DisplayFormat::DateTime
                                            ? QStringList{QStringLiteral("dd.MM.yyyy HH:mm"), QStringLiteral("dd.MM.yyyy"),
                                                          QStringLiteral("dd.MM.yyyy HH:mm:ss"), QStringLiteral("HH:mm")}
                                            : QStringList{};
            QStringList have;
            for (int i = 0; i < m_pattern->count(); ++i)
                have << m_pattern->itemText(i);
            // Rebuilt only when the presets change, because clearing would also wipe the edit
            // text. setComboText then shows the object's pattern, even one outside the presets.
            if (have != presets) {
                m_pattern->clear();
                m_pattern->addItems(presets);
            }
            setComboText(m_pattern, text->format.pattern);
            // The pattern is editable for any kind but None, and the separator only for numbers.
            m_pattern->setEnabled(text->format.kind != DisplayFormat::None);
            m_decimal->setEnabled(text->format.kind == DisplayFormat::Number);
            setComboData(m_decimal, QString(text->format.decimalSeparator));
        }
        if (line) {
            // The line box shows the first selected line; an edit through it reaches every
            // selected line.
            setValue(m_lineWidth, line->lineWidthMm);
            setColorButton(m_lineColor, line->lineColor);
        }
    }
    m_loading = false;
}

} // namespace report
