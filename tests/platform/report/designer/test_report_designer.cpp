// The report designer driven as an operator drives it: its actions, its property panel, the
// mouse and the keyboard on the page. What it builds is saved, read back and prepared.
#include "platform/report/designer/DesignerProperties.h"
#include "platform/report/designer/DesignerScene.h"
#include "platform/report/designer/ReportDesigner.h"
#include "platform/report/preview/ReportPreview.h"
#include "platform/report/model/TemplateXml.h"

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsItem>
#include <QGuiApplication>
#include <QScreen>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace report;

namespace {

// Two rows of a source named "src" and one variable, for preparing what was built.
struct Data {
    // The columns are NAME then VALUE, in that order; each addRow in the constructor fills them by
    // position, so "Первая" is a NAME and 12.5 is a VALUE. Each test builds a Data in place and
    // passes it by reference, so sources keeps pointing at this object's own rows.
    MemorySource rows{QStringList{QStringLiteral("NAME"), QStringLiteral("VALUE")}};
    DataSources sources;
    // The expression is a quoted literal, which is why the prepared pages show "Проверка «1»" with
    // no quotes.
    QVector<Variable> vars{{QStringLiteral("Title"), QStringLiteral("'Проверка «1»'")}};
    Data()
    {
        // HandWritten formats VALUE with pattern %2.2f and a "," separator, so these two rows
        // print as "12,50" and "3,00", the texts the tests expect.
        rows.addRow({QStringLiteral("Первая"), 12.5});
        rows.addRow({QStringLiteral("Вторая"), 3.0});
        // The name "src" must match the dataSource of the bands and the prefix src."…" of the
        // expressions used in the tests.
        sources.add(QStringLiteral("src"), &rows);
    }
};

// Looks an editor up by object name among the children of the property panel. It throws instead of
// returning null, so a renamed editor fails the test with its name; googletest reports an
// exception thrown in a test body as a failure.
template <class W>
W* panel(ReportDesigner& d, const char* name)
{
    // The name is the object name of the editor, such as "bandHeight" or "objectText", not its
    // label.
    W* w = d.properties()->findChild<W*>(QString::fromLatin1(name));
    if (!w)
        throw std::runtime_error(std::string("no editor ") + name);
    return w;
}

// A parse failure is an EXPECT, not an ASSERT, so the test goes on with whatever t holds and
// reports later mismatches too.
ReportTemplate parse(const char* xml)
{
    ReportTemplate t;
    QString error;
    EXPECT_EQ(parseTemplate(QByteArray(xml), QStringLiteral("test"), t, &error), LoadResult::Loaded)
        << error.toStdString();
    return t;
}

// Every call prepares with the same fixed now, so system values such as date and time match
// between two preparations that are compared.
PreparedReport prepared(const ReportTemplate& t, const Data& data)
{
    PreparedReport out;
    QString error;
    PrepareOptions options;
    // The clock is fixed so printed dates and times are the same from run to run.
    options.now = QDateTime(QDate(2026, 3, 1), QTime(8, 30));
    EXPECT_TRUE(prepare(t, data.sources, data.vars, &out, &error, options)) << error.toStdString();
    return out;
}

// The reference for the first test, which builds the same template through the designer. The page,
// twoPass, band heights, Memo3's padding, alignment and number format all mirror the steps taken
// there.
const char* const HandWritten = R"(<report version="1" twoPass="true">
  <page width="210" height="297" orientation="landscape" marginLeft="10" marginTop="10" marginRight="10" marginBottom="10"/>
  <band type="ReportTitle" name="ReportTitle1" height="15">
    <text name="Memo1" left="0" top="0" width="100" height="5" bold="true" halign="left" valign="center">[Title]</text>
  </band>
  <band type="MasterData" name="MasterData1" height="5" dataSource="src">
    <text name="Memo2" left="0" top="0" width="30" height="5" halign="left" valign="center" frame="all">[src."NAME"]</text>
    <text name="Memo3" left="30" top="0" width="30" height="5" halign="right" valign="center" frame="all" padding="1.3 0 1.3 0" format="number" pattern="%2.2f" decimalSeparator=",">[src."VALUE"]</text>
  </band>
</report>)";

// Memo1 (10..50 mm) and Memo2 (60..100 mm) leave a free gap in the 20 mm title band. Memo3 covers
// only 0..30 mm of the 10 mm data band, so clicks and drops to the right of it land on free band.
const char* const TwoBands = R"(<report version="1">
  <band type="ReportTitle" name="ReportTitle1" height="20">
    <text name="Memo1" left="10" top="2" width="40" height="6">Заголовок</text>
    <text name="Memo2" left="60" top="2" width="40" height="6">Второй</text>
  </band>
  <band type="MasterData" name="MasterData1" height="10" dataSource="src">
    <text name="Memo3" left="0" top="0" width="30" height="5">[src."NAME"]</text>
  </band>
</report>)";

// The scene is in millimetres, since the tests add mm offsets to bandRect. This turns such a point
// into viewport pixels at the current zoom and scroll.
QPoint viewPoint(ReportDesigner& d, const QPointF& sceneMm)
{
    return d.view()->mapFromScene(sceneMm);
}

// A drag on the page, as the mouse does it: press, two moves, release, then the deferred step.
void drag(ReportDesigner& d, const QPointF& fromMm, const QPointF& toMm, Qt::KeyboardModifiers mods = {})
{
    // Mouse events for a graphics view go to its viewport, not to the view itself.
    QWidget* vp = d.view()->viewport();
    const QPoint a = viewPoint(d, fromMm), b = viewPoint(d, toMm);
    QTest::mousePress(vp, Qt::LeftButton, mods, a);
    // Two moves, to the midpoint and to the end, give the drag a path; the midpoint is the integer
    // halving of the pixel sum.
    for (const QPoint& at : {(a + b) / 2, b}) {
        // QTest::mouseMove carries no modifiers; the drag reads Alt from them.
        QMouseEvent move(QEvent::MouseMove, at, vp->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, mods);
        QApplication::sendEvent(vp, &move);
    }
    // The release carries the same modifiers, so an Alt drag stays free of the grid until it ends.
    QTest::mouseRelease(vp, Qt::LeftButton, mods, b);
    // Lets queued work run, so the template has changed before the caller reads it.
    QApplication::processEvents();
}

} // namespace

// Builds from an empty template, only through actions, the field list and the panel, what
// HandWritten describes. It then checks that the saved file reads back equal and prepares the same
// pages.
TEST(ReportDesigner, BuildsFromEmptyWhatAHandWrittenTemplatePrepares)
{
    Data data;
    QTemporaryDir dir;
    ReportTemplate tpl;
    tpl.bands.append(Band());   // what the caller had before is cleared by "Новый"
    ReportDesigner d(tpl);
    d.setDataSources(&data.sources);
    d.setVariables(data.vars);
    d.setReportFolder(dir.path());
    // The stack is marked clean before the template is replaced, as in the other tests before a
    // close; the close test shows that a modified document stops for a question box.
    d.undoStack()->setClean();
    d.action(QStringLiteral("actNew"))->trigger();
    ASSERT_TRUE(tpl.bands.isEmpty());

    // The fields and the variable given are offered.
    const QList<QTreeWidgetItem*> offered = d.fieldTree()->findItems(QStringLiteral("VALUE"), Qt::MatchRecursive);
    ASSERT_EQ(offered.size(), 1);
    // An entry's UserRole data is the expression that is inserted, with the field name in quotes
    // after the source.
    EXPECT_EQ(offered[0]->data(0, Qt::UserRole).toString(), QStringLiteral("src.\"VALUE\""));
    const QList<QTreeWidgetItem*> title = d.fieldTree()->findItems(QStringLiteral("Title"), Qt::MatchRecursive);
    ASSERT_EQ(title.size(), 1);

    // Page: landscape, two passes.
    d.document()->setCurrentBand(-1);
    // With no current band the panel shows the page. Index 1 must be landscape, because the result
    // is compared with HandWritten's landscape page.
    panel<QComboBox>(d, "pageOrientation")->setCurrentIndex(1);
    // A click toggles the box, so this relies on twoPass starting out false on the new template.
    panel<QCheckBox>(d, "twoPass")->click();

    // Title band with the variable, inserted from the list.
    d.findChild<QAction*>(QStringLiteral("actAddBandReportTitle"))->trigger();
    panel<QDoubleSpinBox>(d, "bandHeight")->setValue(15);
    d.fieldTree()->setCurrentItem(title[0]);
    // Activating an entry while nothing is selected creates a new text holding the expression in
    // the current band and selects it; the next check proves it is object 0 of band 0.
    emit d.fieldTree()->itemActivated(title[0], 0);
    ASSERT_EQ(d.document()->selection(), (QVector<ObjectRef>{{0, 0}}));
    panel<QDoubleSpinBox>(d, "objectWidth")->setValue(100);
    panel<QCheckBox>(d, "fontBold")->click();

    // Data band with two fields: a row of cells, both framed, the number formatted.
    d.findChild<QAction*>(QStringLiteral("actAddBandMasterData"))->trigger();
    // The new data band takes the only data source given as its own.
    EXPECT_EQ(tpl.bands[1].dataSource, QStringLiteral("src"));
    d.insertExpression(QStringLiteral("src.\"NAME\""));
    // Without this the next activation would add to the text just inserted. With nothing selected
    // it creates a second text instead, object 1 of band 1.
    d.document()->select({});
    emit d.fieldTree()->itemActivated(offered[0], 0);
    ASSERT_EQ(d.document()->selection(), (QVector<ObjectRef>{{1, 1}}));
    // Only the kind is chosen; the pattern %2.2f and the "," separator are never set, so the
    // number kind's defaults must be those of Memo3 for the comparison with HandWritten to hold.
    panel<QComboBox>(d, "formatKind")->setCurrentIndex(1);
    // Index 2 is right alignment, as halign="right" in HandWritten.
    panel<QComboBox>(d, "halign")->setCurrentIndex(2);
    panel<QDoubleSpinBox>(d, "paddingLeft")->setValue(1.3);
    panel<QDoubleSpinBox>(d, "paddingRight")->setValue(1.3);
    // Both cells are selected so one frame click applies to both.
    d.document()->select({{1, 0}, {1, 1}});
    panel<QPushButton>(d, "frameAll")->click();

    const QString file = dir.filePath(QStringLiteral("built.fr3"));
    QString error;
    ASSERT_TRUE(d.document()->saveFile(file, &error)) << error.toStdString();
    // A successful save clears the modified mark.
    EXPECT_FALSE(d.document()->isModified());

    ReportTemplate reloaded;
    ASSERT_EQ(loadTemplate(file, reloaded, &error), LoadResult::Loaded) << error.toStdString();
    // Equality after the round trip shows that saving and loading lose nothing the designer set.
    EXPECT_EQ(reloaded, tpl);
    EXPECT_EQ(reloaded.variable(QStringLiteral("Title")), QStringLiteral("''"));   // declared, filled by the caller

    const PreparedReport mine = prepared(reloaded, data);
    const PreparedReport hand = prepared(parse(HandWritten), data);
    ASSERT_EQ(mine.pageCount(), 1);
    // The whole pages are compared, not just the texts, so position, font, frame and padding must
    // match too.
    EXPECT_EQ(mine.pages, hand.pages);
    QStringList texts;
    // Texts are collected band by band in page order: the title, then NAME and VALUE for each row.
    for (const PreparedBand& b : mine.pages[0].bands)
        for (const PreparedText& t : b.texts)
            texts << t.text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Проверка «1»"), QStringLiteral("Первая"), QStringLiteral("12,50"),
                                  QStringLiteral("Вторая"), QStringLiteral("3,00")}));

    // The designer's own preview prepares the same pages.
    PreparedReport viaDesigner;
    // prepareReport uses the sources and variables given to the designer, with no fixed clock, so
    // only the page count is checked.
    ASSERT_TRUE(d.prepareReport(&viaDesigner, &error)) << error.toStdString();
    EXPECT_EQ(viaDesigner.pageCount(), 1);
}

// Mouse drags move, resize and carry objects between bands; panel edits and typing become single
// undo steps; undoing everything gives back the template as opened.
TEST(ReportDesigner, MouseMoveResizeAndPropertyChangeUndoAndRedo)
{
    Data data;
    ReportTemplate tpl = parse(TwoBands);
    const ReportTemplate original = tpl;
    ReportDesigner d(tpl);
    d.setDataSources(&data.sources);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // A zoom of 2 puts more pixels on each millimetre, so the fractional offsets below survive
    // rounding to whole pixels.
    d.setZoom(2.0);
    QApplication::processEvents();

    // Drag Memo1 by 12.3 mm right and 3.2 mm down: it lands on the 1 mm grid.
    const QPointF band0 = d.scene()->bandRect(0).topLeft();
    // The points must be inside the viewport or the mouse events miss the page.
    d.view()->ensureVisible(QRectF(band0, QSizeF(120, 20)));
    // The press at (20,4) is inside Memo1 (10,2,40,6). The offset (12.3,3.2) gives (22.3,5.2),
    // which snaps to (22,5) on the 1 mm grid.
    drag(d, band0 + QPointF(20, 4), band0 + QPointF(32.3, 7.2));
    EXPECT_EQ(tpl.bands[0].objects[0].rect, QRectF(22, 5, 40, 6));
    // Only the object under the press moves; Memo2 stays as it was.
    EXPECT_EQ(tpl.bands[0].objects[1], original.bands[0].objects[1]);
    EXPECT_EQ(d.document()->selection(), (QVector<ObjectRef>{{0, 0}}));
    EXPECT_EQ(d.undoStack()->undoText(), QStringLiteral("Перемещение"));

    d.action(QStringLiteral("actUndo"))->trigger();
    // One undo reverts the whole drag, not each mouse move.
    EXPECT_EQ(tpl, original);
    d.action(QStringLiteral("actRedo"))->trigger();
    EXPECT_EQ(tpl.bands[0].objects[0].rect, QRectF(22, 5, 40, 6));

    // Alt drags without the grid.
    drag(d, band0 + QPointF(30, 7), band0 + QPointF(30.5, 9), Qt::AltModifier);
    // The 0.15 mm tolerance allows for the pixel rounding of the press and release points.
    EXPECT_NEAR(tpl.bands[0].objects[0].rect.left(), 22.5, 0.15);

    // Resize from the right edge of Memo2 (60..100): to 110 mm.
    d.document()->select({{0, 1}});
    // Memo2's right edge is at 60 + 40 = 100 mm. Pulled to 110.2, the width snaps from 50.2 to 50
    // and the left edge stays at 60.
    drag(d, band0 + QPointF(100, 5), band0 + QPointF(110.2, 5));
    EXPECT_EQ(tpl.bands[0].objects[1].rect, QRectF(60, 2, 50.0, 6));
    EXPECT_EQ(d.undoStack()->undoText(), QStringLiteral("Изменение размера"));

    // Dropped on the data band, Memo2 moves into it.
    drag(d, band0 + QPointF(70, 5), d.scene()->bandRect(1).topLeft() + QPointF(70, 3));
    ASSERT_EQ(tpl.bands[0].objects.size(), 1);
    ASSERT_EQ(tpl.bands[1].objects.size(), 2);
    // The moved object is appended after Memo3 and keeps its name.
    EXPECT_EQ(tpl.bands[1].objects[1].name, QStringLiteral("Memo2"));
    EXPECT_EQ(tpl.bands[1].objects[1].rect, QRectF(60, 0, 50, 6));
    // A single undo puts the object back into the title band, so the move across bands is one
    // step.
    d.undoStack()->undo();
    EXPECT_EQ(tpl.bands[0].objects.size(), 2);

    // A property change from the panel is one step.
    d.document()->select({{0, 0}});
    const ReportTemplate beforeBold = tpl;
    // A panel change applies to the selection and is pushed onto the undo stack.
    panel<QCheckBox>(d, "fontBold")->click();
    EXPECT_TRUE(tpl.bands[0].objects[0].font.bold);
    d.action(QStringLiteral("actUndo"))->trigger();
    EXPECT_EQ(tpl, beforeBold);
    // The checkbox follows undo and redo, so the panel is refreshed from the template, not just
    // from its own clicks.
    EXPECT_FALSE(panel<QCheckBox>(d, "fontBold")->isChecked());
    d.action(QStringLiteral("actRedo"))->trigger();
    EXPECT_TRUE(tpl.bands[0].objects[0].font.bold);
    EXPECT_TRUE(panel<QCheckBox>(d, "fontBold")->isChecked());

    // Typing into the text editor is one step however many keys.
    QPlainTextEdit* text = panel<QPlainTextEdit>(d, "objectText");
    text->setFocus();
    text->moveCursor(QTextCursor::End);
    // The count is taken before typing so the typing shows up as exactly one new step.
    const int steps = d.undoStack()->count();
    QTest::keyClicks(text, QStringLiteral(" N1"));
    EXPECT_EQ(tpl.bands[0].objects[0].text, QStringLiteral("Заголовок N1"));
    EXPECT_EQ(d.undoStack()->count(), steps + 1);
    d.undoStack()->undo();
    EXPECT_EQ(tpl.bands[0].objects[0].text, QStringLiteral("Заголовок"));

    // Undo all the way gives back the template the designer was opened on.
    while (d.undoStack()->canUndo())
        d.undoStack()->undo();
    EXPECT_EQ(tpl, original);
    // Left clean before the designer is destroyed, as at the end of most tests here.
    d.undoStack()->setClean();
}

// Arrow keys on the page move and resize the selection by the grid, or by 0.1 mm with Ctrl. Tab
// walks the band, and Delete, Ctrl+A, Ctrl+C and Ctrl+V edit it, each undoable.
TEST(ReportDesigner, KeyboardMovesResizesWalksAndDeletes)
{
    ReportTemplate tpl = parse(TwoBands);
    const ReportTemplate original = tpl;
    ReportDesigner d(tpl);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    QWidget* view = d.view();
    // Keys are sent to the view, which must have focus for the shortcuts on the page to apply.
    view->setFocus();

    d.document()->select({{0, 0}});
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Down);
    // Memo1 starts at (10,2): two grid steps right and one down give (12,3).
    EXPECT_EQ(tpl.bands[0].objects[0].rect, QRectF(12, 3, 40, 6));
    QTest::keyClick(view, Qt::Key_Left, Qt::ControlModifier);
    // Ctrl makes the step 0.1 mm, so 12 becomes 11.9.
    EXPECT_EQ(tpl.bands[0].objects[0].rect, QRectF(11.9, 3, 40, 6));
    // Successive arrow moves of one selection are one step; Ctrl+Z and Ctrl+Y on the page.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(tpl, original);
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(tpl.bands[0].objects[0].rect, QRectF(11.9, 3, 40, 6));

    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier | Qt::ControlModifier);
    // Shift resizes instead of moving: one grid step widens 40 to 41, and Shift+Ctrl adds 0.1 mm
    // to the height, 6 to 6.1.
    EXPECT_EQ(tpl.bands[0].objects[0].rect, QRectF(11.9, 3, 41, 6.1));
    QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
    // Shift+Left narrows by one grid step, 41 back to 40.
    EXPECT_EQ(tpl.bands[0].objects[0].rect.width(), 40);

    // A coarser grid makes coarser steps.
    d.document()->setGridMm(5);
    QTest::keyClick(view, Qt::Key_Down);
    // The step is added, not snapped: top 3 becomes 8, which is not a multiple of 5.
    EXPECT_DOUBLE_EQ(tpl.bands[0].objects[0].rect.top(), 8);
    // The grid goes back to 1 mm so the later paste offset is 1 mm.
    d.document()->setGridMm(1);

    // Tab walks the objects of the current band.
    QTest::keyClick(view, Qt::Key_Tab);
    // The current band is band 0, set by the selection; Tab goes from Memo1 to Memo2.
    EXPECT_EQ(d.document()->selection(), (QVector<ObjectRef>{{0, 1}}));
    QTest::keyClick(view, Qt::Key_Tab);
    // Tab past the last object wraps round to the first.
    EXPECT_EQ(d.document()->selection(), (QVector<ObjectRef>{{0, 0}}));
    QTest::keyClick(view, Qt::Key_Backtab);
    EXPECT_EQ(d.document()->selection(), (QVector<ObjectRef>{{0, 1}}));

    // Delete removes the selection; undo brings it back where it was.
    const ReportTemplate beforeDelete = tpl;
    QTest::keyClick(view, Qt::Key_Delete);
    // Only the selected Memo2 is removed; Memo1 stays.
    ASSERT_EQ(tpl.bands[0].objects.size(), 1);
    EXPECT_EQ(tpl.bands[0].objects[0].name, QStringLiteral("Memo1"));
    d.undoStack()->undo();
    // Undo puts the object back at its old index and with its old values.
    EXPECT_EQ(tpl, beforeDelete);

    // Ctrl+A takes the whole band; Ctrl+C, Ctrl+V copies it one grid step aside, new names.
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A selects every object in the current band only, not Memo3 in the data band.
    EXPECT_EQ(d.document()->selection(), (QVector<ObjectRef>{{0, 0}, {0, 1}}));
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(tpl.bands[0].objects.size(), 4);
    // The pasted copies are appended and become the selection.
    EXPECT_EQ(d.document()->selection(), (QVector<ObjectRef>{{0, 2}, {0, 3}}));
    // The copy sits one grid step, 1 mm, to the right and down from its source.
    EXPECT_EQ(tpl.bands[0].objects[2].rect, tpl.bands[0].objects[0].rect.translated(1, 1));
    EXPECT_EQ(tpl.bands[0].objects[2].text, tpl.bands[0].objects[0].text);
    // Memo1 to Memo3 are already used across both bands, so the copies get Memo4 and Memo5.
    EXPECT_EQ(tpl.bands[0].objects[2].name, QStringLiteral("Memo4"));
    EXPECT_EQ(tpl.bands[0].objects[3].name, QStringLiteral("Memo5"));
    d.undoStack()->undo();
    // One undo removes both pasted objects.
    EXPECT_EQ(tpl, beforeDelete);

    // Arrows with nothing selected change nothing.
    d.document()->select({});
    const int steps = d.undoStack()->count();
    QTest::keyClick(view, Qt::Key_Right);
    // No step is pushed when the arrow has nothing to move.
    EXPECT_EQ(d.undoStack()->count(), steps);
    d.undoStack()->setClean();
}

// addBand returns the index where the band lands; bands are kept in printing order whatever order
// they are added in.
TEST(ReportDesigner, BandsAreAddedInPrintingOrderAndRemovedWithUndo)
{
    Data data;
    ReportTemplate tpl;
    ReportDesigner d(tpl);
    d.setDataSources(&data.sources);
    // The first band lands at 0. PageFooter goes after it (1), ReportTitle goes before it (0), and
    // ColumnHeader goes between the title and the data (1).
    EXPECT_EQ(d.document()->addBand(Band::MasterData), 0);
    EXPECT_EQ(d.document()->addBand(Band::PageFooter), 1);
    EXPECT_EQ(d.document()->addBand(Band::ReportTitle), 0);
    EXPECT_EQ(d.document()->addBand(Band::ColumnHeader), 1);
    QStringList names;
    for (const Band& b : tpl.bands)
        names << b.name;
    // Each type gets its own numbered name, starting at 1.
    EXPECT_EQ(names, (QStringList{QStringLiteral("ReportTitle1"), QStringLiteral("ColumnHeader1"),
                                  QStringLiteral("MasterData1"), QStringLiteral("PageFooter1")}));
    d.document()->setCurrentBand(1);
    // addLine puts the line into the current band, here ColumnHeader1 at index 1.
    const ObjectRef line = d.document()->addLine();
    EXPECT_EQ(tpl.bands[1].objects[line.object].type, ReportObject::Line);
    // The line spans 190 mm, the width expected for this template's page.
    EXPECT_EQ(tpl.bands[1].objects[line.object].rect.width(), 190);
    const ReportTemplate before = tpl;
    // The action removes the current band, so MasterData1 moves up to index 1.
    d.action(QStringLiteral("actRemoveBand"))->trigger();
    ASSERT_EQ(tpl.bands.size(), 3);
    EXPECT_EQ(tpl.bands[1].name, QStringLiteral("MasterData1"));
    d.undoStack()->undo();
    // Undo restores the band together with the line inside it.
    EXPECT_EQ(tpl, before);
    d.undoStack()->setClean();
}

// The shipped Report1.fr3 opens unmodified, with an empty undo stack and its name in the title,
// and saves unchanged. A bad file, a missing file or a failed save leaves the open template and
// file name untouched.
TEST(ReportDesigner, OpensTheShippedTemplateAndSavesItUnchanged)
{
    QTemporaryDir dir;
    const QString shipped = QStringLiteral(VZ_SOURCE_DIR "/src/reports/Report1.fr3");
    ReportTemplate expected;
    QString error;
    // The file is loaded directly, not through the designer, to give the reference.
    ASSERT_EQ(loadTemplate(shipped, expected, &error), LoadResult::Loaded) << error.toStdString();

    ReportTemplate tpl;
    ReportDesigner d(tpl);
    ASSERT_TRUE(d.openFile(shipped, &error)) << error.toStdString();
    // openFile fills the template that was handed to the constructor.
    EXPECT_EQ(tpl, expected);
    EXPECT_FALSE(d.document()->isModified());
    EXPECT_FALSE(d.undoStack()->canUndo());
    EXPECT_TRUE(d.windowTitle().contains(QStringLiteral("Report1.fr3")));
    // The seven variables of the template are offered even when the caller gives none.
    EXPECT_EQ(d.fieldTree()->findItems(QStringLiteral("SilosNum"), Qt::MatchRecursive).size(), 1);

    const QString copy = dir.filePath(QStringLiteral("copy.fr3"));
    // A successful save under another name makes that name the document's file name, as the later
    // checks on fileName show.
    ASSERT_TRUE(d.document()->saveFile(copy, &error)) << error.toStdString();
    ReportTemplate reread;
    ASSERT_EQ(loadTemplate(copy, reread, &error), LoadResult::Loaded);
    EXPECT_EQ(reread, expected);

    // A malformed or missing file is refused with its name; what is open stays.
    const QString bad = dir.filePath(QStringLiteral("bad.fr3"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A band of an unknown type makes the file malformed.
    f.write("<report version=\"1\">\n<band type=\"Nonsense\"/>\n</report>\n");
    f.close();
    // The failed open must report the file's name and leave the open template and file name as
    // they were.
    EXPECT_FALSE(d.openFile(bad, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("bad.fr3"))) << error.toStdString();
    EXPECT_EQ(tpl, expected);
    EXPECT_EQ(d.document()->fileName(), copy);
    EXPECT_FALSE(d.openFile(dir.filePath(QStringLiteral("none.fr3")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("none.fr3")));
    EXPECT_EQ(tpl, expected);

    // A save that cannot be written says so and keeps the template marked as changed.
    d.document()->setCurrentBand(0);
    // Band 0 is current, so the height editor changes the title band and marks the document
    // modified.
    panel<QDoubleSpinBox>(d, "bandHeight")->setValue(55);
    EXPECT_TRUE(d.document()->isModified());
    // The folder does not exist, so the write fails.
    EXPECT_FALSE(d.document()->saveFile(dir.filePath(QStringLiteral("no/such/folder/x.fr3")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(d.document()->isModified());
    // A failed save neither clears the modified mark nor takes the new name.
    EXPECT_EQ(d.document()->fileName(), copy);
    d.undoStack()->setClean();
}

namespace {

// What an operator does for one text: the toolbar's "Текст", then the panel. `text` is typed;
// each "@name" in `inserts` is a double click in the list of fields and variables, put where
// "%" stands in the text.
struct Cell {
    // Geometry in millimetres, given to the panel's left, top, width and height editors.
    double left, top, width, height;
    QString text;
    // One entry for each "%" in text, in the same order.
    QStringList inserts = {};
};

// Setting the value is enough for the panel to apply it to the selection.
void setSpin(ReportDesigner& d, const char* name, double v)
{
    panel<QDoubleSpinBox>(d, name)->setValue(v);
}

// Splits the text at "%": "Период с % по %" gives "Период с ", " по " and an empty piece, so two
// inserts. The first piece replaces the editor's text; after each later "%" the next entry is
// activated and the following piece is appended.
void typeText(ReportDesigner& d, const Cell& c)
{
    QPlainTextEdit* edit = panel<QPlainTextEdit>(d, "objectText");
    const QStringList pieces = c.text.split(u'%');
    edit->setPlainText(pieces[0]);
    for (int i = 1; i < pieces.size(); ++i) {
        // With the cursor at the end, the activated entry is inserted after what was typed so far.
        edit->moveCursor(QTextCursor::End);
        // A name as it stands in the list; the system entries carry their meaning after the name.
        QList<QTreeWidgetItem*> items = d.fieldTree()->findItems(c.inserts[i - 1], Qt::MatchRecursive);
        if (items.isEmpty())
            items = d.fieldTree()->findItems(c.inserts[i - 1], Qt::MatchRecursive | Qt::MatchStartsWith);
        // An ASSERT here ends only this helper, not the test; the failure is still reported.
        ASSERT_FALSE(items.isEmpty()) << c.inserts[i - 1].toStdString();
        // Activating an entry while the text editor is the insertion point puts the expression at
        // the cursor.
        emit d.fieldTree()->itemActivated(items[0], 0);
        edit->moveCursor(QTextCursor::End);
        edit->insertPlainText(pieces[i]);
    }
}

// Adds a text to band through "Текст" and sets it up as an operator would. It leaves that text
// selected, so styling clicks right after the call apply to it, and returns its reference.
ObjectRef addCell(ReportDesigner& d, int band, const Cell& c, const QString& rename = {})
{
    d.document()->setCurrentBand(band);
    // Clearing the selection makes the new text the only object selected, so the panel edits it
    // alone.
    d.document()->select({});
    d.action(QStringLiteral("actAddText"))->trigger();
    // The new text is the selection; value(0) gives a default reference if nothing was selected.
    const ObjectRef ref = d.document()->selection().value(0);
    setSpin(d, "objectLeft", c.left);
    setSpin(d, "objectTop", c.top);
    setSpin(d, "objectWidth", c.width);
    setSpin(d, "objectHeight", c.height);
    typeText(d, c);
    if (!rename.isEmpty()) {
        auto* name = panel<QLineEdit>(d, "objectName");
        name->setText(rename);
        // setText does not emit editingFinished; the signal is emitted so the panel applies the
        // name as if the operator had pressed Enter.
        emit name->editingFinished();
    }
    return ref;
}

void click(ReportDesigner& d, const char* name)
{
    // Finds any button kind, checkbox or push button, by object name, and toggles or presses it.
    d.properties()->findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
}

void combo(ReportDesigner& d, const char* name, int index)
{
    // Changing the index is enough for the panel to apply the choice.
    panel<QComboBox>(d, name)->setCurrentIndex(index);
}

} // namespace

// Rebuilds Report1.fr3 from nothing through the designer's actions and panel. The saved layout
// must match the shipped file object by object, and both must prepare the same two pages from the
// same 45 rows.
TEST(ReportDesigner, RebuildsTheShippedReportFromAnEmptyDefinition)
{
    const QString shipped = QStringLiteral(VZ_SOURCE_DIR "/src/reports/Report1.fr3");
    ReportTemplate expected;
    QString error;
    ASSERT_EQ(loadTemplate(shipped, expected, &error), LoadResult::Loaded) << error.toStdString();

    const QString src = QStringLiteral("frxdtsReport1");
    const QStringList fields{"DT", "DT_PROBE", "PROBE_TYPE", "MUKA_NAME", "SILOS_NUM", "RECIP_NAME",
                             "USER_NAME", "COMMENTS", "BELIZNA"};
    MemorySource rows(fields);
    // 45 rows at this band height fill two pages, which the page count check relies on.
    for (int i = 0; i < 45; ++i) {   // two pages
        const QDateTime t(QDate(2026, 12, 12), QTime(0, 0).addSecs(i * 900));
        // The second list gives the display text of each field, alongside the values in the first.
        rows.addRow({t, t.addSecs(-300), i % 4, QStringLiteral("Высший"), i % 6 + 1, QStringLiteral("ООО \"Хлеб\""),
                     QStringLiteral("Петров"), QString(), 50.0 + i * 0.25},
                    {t.toString(), t.toString(), QStringLiteral("Отгрузка"), QStringLiteral("Высший"), QString::number(i % 6 + 1),
                     QStringLiteral("ООО \"Хлеб\""), QStringLiteral("Петров"), QString(), QString()});
    }
    DataSources sources;
    sources.add(src, &rows);
    QVector<Variable> vars;
    for (const char* v : {"PeriodBegStr", "PeriodEndStr", "ProbeType", "MukaName", "SilosNum", "Recipient", "User"})
        vars.append({QString::fromLatin1(v), QStringLiteral("'<%1>'").arg(QString::fromLatin1(v))});

    ReportTemplate tpl;
    ReportDesigner d(tpl);
    d.setDataSources(&sources);
    d.setVariables(vars);

    // The page.
    d.document()->setCurrentBand(-1);
    // Index 1 is landscape, as in the shipped page settings.
    combo(d, "pageOrientation", 1);
    click(d, "twoPass");

    // The title.
    d.findChild<QAction*>(QStringLiteral("actAddBandReportTitle"))->trigger();
    setSpin(d, "bandHeight", 50);
    addCell(d, 0, {0, 0, 141, 9, QStringLiteral("ЗАО ЛЕНТОР\nVerizoriviz")});
    // addCell left the new text selected, so bold and italic apply to it alone.
    click(d, "fontBold");
    click(d, "fontItalic");
    combo(d, "valign", 0);
    // After the replace the text is "% %\nстр. % из %": four "%" for the four system entries,
    // which are found by prefix.
    addCell(d, 0, {218, 0, 59, 9, QStringLiteral("[%] [%]\nстр. [%] из [%]").replace(QStringLiteral("[%]"), QStringLiteral("%")),
                   {"<Date>", "<Time>", "<Page>", "<TotalPages>"}});
    click(d, "fontBold");
    click(d, "fontItalic");
    combo(d, "halign", 2);
    combo(d, "valign", 0);
    // The line goes into band 0, current since the last addCell, and is selected, so the next two
    // editors set its top and its line width.
    d.action(QStringLiteral("actAddLine"))->trigger();
    setSpin(d, "objectTop", 9);
    setSpin(d, "lineWidth", 0.3);
    addCell(d, 0, {0, 13, 277, 6, QStringLiteral("Отчёт по работе белизномеров")});
    click(d, "fontBold");
    combo(d, "halign", 1);
    combo(d, "valign", 0);
    const QVector<ObjectRef> lines{
        addCell(d, 0, {0, 21, 277, 5, QStringLiteral("Период с % по %"), {"PeriodBegStr", "PeriodEndStr"}}),
        addCell(d, 0, {0, 26, 277, 5, QStringLiteral("Тип измерения: %. Получатель: %."), {"ProbeType", "Recipient"}}),
        addCell(d, 0, {0, 31, 277, 5, QStringLiteral("Тип муки: %. Оператор: %."), {"MukaName", "User"}}),
        addCell(d, 0, {0, 36, 277, 5, QStringLiteral("Номер силоса: %."), {"SilosNum"}})};
    // The four lines of the period block are selected together so one valign choice applies to all
    // four.
    d.document()->select(lines);
    combo(d, "valign", 0);

    // The page header for the pages after the first.
    d.findChild<QAction*>(QStringLiteral("actAddBandPageHeader"))->trigger();
    setSpin(d, "bandHeight", 7);
    // Turns printing on the first page off for this header, compared later with printOnFirstPage.
    click(d, "bandFirstPage");
    // The page header was inserted after the title, at index 1.
    addCell(d, 1, {218, 0, 59, 5, QStringLiteral("стр. % из %"), {"<Page>", "<TotalPages>"}});
    click(d, "fontBold");
    click(d, "fontItalic");
    combo(d, "halign", 2);
    combo(d, "valign", 0);

    // The column header and the data row: ten columns filling the 277 mm.
    const double widths[] = {13, 32, 32, 35, 26, 12, 40, 40, 29, 18};
    const char* titles[] = {"№", "Дата взятия", "Дата записи", "Тип измерения", "Тип муки", "№сил",
                            "Получатель", "Оператор", "Комментарий", "Белизна"};
    // "<Line>" is a system entry found by prefix; the rest are field names of the source.
    const char* columns[] = {"<Line>", "DT_PROBE", "DT", "PROBE_TYPE", "MUKA_NAME", "SILOS_NUM",
                             "RECIP_NAME", "USER_NAME", "COMMENTS", "BELIZNA"};
    const int header = d.document()->addBand(Band::ColumnHeader);
    auto* bandName = panel<QLineEdit>(d, "bandName");
    // The new band is current after addBand, so the name editor renames it; editingFinished is
    // emitted by hand because setText does not emit it.
    bandName->setText(QStringLiteral("Header1"));
    emit bandName->editingFinished();
    QVector<ObjectRef> headerCells, dataCells;
    double left = 0;
    for (int i = 0; i < 10; ++i) {
        // Header cells are named Memo10 to Memo19 to match the shipped names.
        headerCells << addCell(d, header, {left, 0, widths[i], 5, QString::fromUtf8(titles[i])},
                               QStringLiteral("Memo%1").arg(10 + i));
        left += widths[i];
    }
    // All ten header cells take the same bold, centred, framed, filled and word-wrapped style in
    // one selection.
    d.document()->select(headerCells);
    click(d, "fontBold");
    combo(d, "halign", 1);
    click(d, "frameAll");
    click(d, "fillOn");
    click(d, "wordWrap");

    const int data = d.document()->addBand(Band::MasterData);
    // The data band takes the only data source given as its own.
    EXPECT_EQ(tpl.bands[data].dataSource, src);
    left = 0;
    for (int i = 0; i < 10; ++i) {
        const QString field = QString::fromLatin1(columns[i]);
        // Each data cell is a single insert; the cells are named Memo20 to Memo29.
        dataCells << addCell(d, data, {left, 0, widths[i], 5, QStringLiteral("%"), {field}},
                             QStringLiteral("Memo%1").arg(20 + i));
        left += widths[i];
    }
    d.document()->select(dataCells);
    click(d, "frameAll");
    click(d, "wordWrap");
    // mid(1) skips the № column, which gets no padding.
    d.document()->select(dataCells.mid(1));
    setSpin(d, "paddingLeft", 1.3);
    setSpin(d, "paddingRight", 1.3);
    // Right alignment for №, the two dates, the silo number and the whiteness value: indices 0, 1,
    // 2, 5 and 9.
    d.document()->select({dataCells[0], dataCells[1], dataCells[2], dataCells[5], dataCells[9]});
    combo(d, "halign", 2);
    d.document()->select({dataCells[1], dataCells[2]});
    // Index 2 is the format kind for the two date columns, index 1 that for the whiteness value.
    combo(d, "formatKind", 2);
    d.document()->select({dataCells[9]});
    combo(d, "formatKind", 1);

    // Saved, read back: the layout of the shipped file, and the same pages from the same data.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Report1.fr3"));
    ASSERT_TRUE(d.document()->saveFile(file, &error)) << error.toStdString();
    ReportTemplate rebuilt;
    ASSERT_EQ(loadTemplate(file, rebuilt, &error), LoadResult::Loaded) << error.toStdString();
    EXPECT_EQ(rebuilt.page, expected.page);
    EXPECT_EQ(rebuilt.twoPass, expected.twoPass);
    ASSERT_EQ(rebuilt.bands.size(), expected.bands.size());
    for (int b = 0; b < expected.bands.size(); ++b) {
        // Names the band in any failure message from this loop pass.
        SCOPED_TRACE(expected.bands[b].name.toStdString());
        const Band& mine = rebuilt.bands[b];
        const Band& theirs = expected.bands[b];
        EXPECT_EQ(mine.type, theirs.type);
        EXPECT_EQ(mine.name, theirs.name);
        EXPECT_EQ(mine.heightMm, theirs.heightMm);
        EXPECT_EQ(mine.dataSource, theirs.dataSource);
        EXPECT_EQ(mine.printOnFirstPage, theirs.printOnFirstPage);
        ASSERT_EQ(mine.objects.size(), theirs.objects.size());
        for (int o = 0; o < theirs.objects.size(); ++o)
            EXPECT_EQ(mine.objects[o], theirs.objects[o]) << theirs.objects[o].name.toStdString();
    }
    // Each variable the shipped file declares must be declared in the rebuilt one with the same
    // expression.
    for (const Variable& v : expected.variables)
        EXPECT_EQ(rebuilt.variable(v.name), v.expression) << v.name.toStdString();

    PrepareOptions options;
    options.now = QDateTime(QDate(2026, 12, 13), QTime(7, 45));
    PreparedReport mine, theirs;
    ASSERT_TRUE(prepare(rebuilt, sources, vars, &mine, &error, options)) << error.toStdString();
    ASSERT_TRUE(prepare(expected, sources, vars, &theirs, &error, options)) << error.toStdString();
    // 45 rows give two pages; the pages are then compared in full.
    EXPECT_EQ(mine.pageCount(), 2);
    EXPECT_EQ(mine.pages, theirs.pages);
}

// Field entries dragged onto the page make a new text or extend an existing one; the bottom edge
// of a band is dragged to a new height; a double click moves focus to the text editor.
TEST(ReportDesigner, FieldsDraggedOntoThePageAndBandsResizedWithTheMouse)
{
    Data data;
    ReportTemplate tpl = parse(TwoBands);
    ReportDesigner d(tpl);
    d.setDataSources(&data.sources);
    d.setVariables(data.vars);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QApplication::processEvents();   // the first fit to the width
    d.view()->ensureVisible(QRectF(d.scene()->bandRect(1).topLeft(), QSizeF(100, 20)));

    // What the list hands to a drag is the entry's expression.
    const QList<QTreeWidgetItem*> value = d.fieldTree()->findItems(QStringLiteral("VALUE"), Qt::MatchRecursive);
    ASSERT_EQ(value.size(), 1);
    QTreeWidget* tree = d.fieldTree();
    // mimeData returns a new object owned by the caller, so unique_ptr frees it at the end of the
    // test.
    std::unique_ptr<QMimeData> mime(tree->model()->mimeData({tree->indexFromItem(value[0])}));
    ASSERT_TRUE(mime);
    EXPECT_EQ(QString::fromUtf8(mime->data(DesignerView::ExpressionMime)), QStringLiteral("src.\"VALUE\""));

    // Sends enter, move and drop as a real drag would, in that order. The move must be accepted,
    // since that is where the view agrees to take the drop.
    auto dropAt = [&](const QPointF& mm) {
        QWidget* vp = d.view()->viewport();
        const QPoint at = d.view()->mapFromScene(mm);
        QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(vp, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(vp, &move);
        EXPECT_TRUE(move.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(vp, &drop);
    };
    // Onto the free part of the data band: a new text there, on the grid; one step.
    const int steps = d.undoStack()->count();
    // Memo3 spans only 0..30 mm, so (60.3,2.2) is free band; the new text snaps to (60,2).
    dropAt(d.scene()->bandRect(1).topLeft() + QPointF(60.3, 2.2));
    ASSERT_EQ(tpl.bands[1].objects.size(), 2);
    EXPECT_EQ(tpl.bands[1].objects[1].text, QStringLiteral("[src.\"VALUE\"]"));
    EXPECT_EQ(tpl.bands[1].objects[1].rect.topLeft(), QPointF(60, 2));
    EXPECT_EQ(d.undoStack()->count(), steps + 1);
    // Onto an existing text: added to its text.
    dropAt(d.scene()->bandRect(1).topLeft() + QPointF(5, 2));
    EXPECT_EQ(tpl.bands[1].objects[0].text, QStringLiteral("[src.\"NAME\"][src.\"VALUE\"]"));
    EXPECT_EQ(tpl.bands[1].objects.size(), 2);

    // The data band's bottom edge dragged 4.3 mm down: 14 mm, on the grid.
    const QRectF strip = d.scene()->bandRect(1);
    // Pressed on the bottom edge of the 10 mm band and pulled 4.3 mm down: 14.3 snaps to 14.
    drag(d, QPointF(strip.left() + 150, strip.bottom()), QPointF(strip.left() + 150, strip.bottom() + 4.3));
    EXPECT_EQ(tpl.bands[1].heightMm, 14);
    EXPECT_EQ(d.undoStack()->undoText(), QStringLiteral("Высота бэнда"));

    // A double click on a text opens its text for editing.
    d.document()->select({});
    const QPoint memo = d.view()->mapFromScene(d.scene()->bandRect(0).topLeft() + QPointF(20, 4));
    // The first click selects Memo1; the double click then opens its text.
    QTest::mouseClick(d.view()->viewport(), Qt::LeftButton, {}, memo);
    QTest::mouseDClick(d.view()->viewport(), Qt::LeftButton, {}, memo);
    QApplication::processEvents();
    EXPECT_EQ(d.document()->selection(), (QVector<ObjectRef>{{0, 0}}));
    EXPECT_EQ(d.focusWidget(), panel<QPlainTextEdit>(d, "objectText"));   // the focus once the window is active
    d.undoStack()->setClean();
}

// actPreview runs the preview in its own modal loop, so trigger does not return until it is
// closed. A timer polls every 20 ms for the modal preview, reads its prepared texts and closes it.
TEST(ReportDesigner, PreviewPreparesTheTemplateOverTheGivenDataAndVariables)
{
    Data data;
    ReportTemplate tpl = parse(HandWritten);
    ReportDesigner d(tpl);
    d.setDataSources(&data.sources);
    d.setVariables(data.vars);
    d.show();
    QStringList texts;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* preview = qobject_cast<ReportPreview*>(QApplication::activeModalWidget());
        if (!preview)
            return;
        poll.stop();
        seen = true;
        // Preparing may still be running when the window appears, so up to 10 s are allowed for it
        // to finish.
        EXPECT_TRUE(preview->waitForPrepared(10000));
        for (const PreparedPage& p : preview->preparedReport().pages)
            for (const PreparedBand& b : p.bands)
                for (const PreparedText& t : b.texts)
                    texts << t.text;
        preview->close();
    });
    poll.start(20);
    // Closes any modal window left after 15 s, so a missing preview fails the test instead of
    // hanging it.
    QTimer::singleShot(15000, [] {   // never hang: close whatever is still open
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
    d.action(QStringLiteral("actPreview"))->trigger();
    // Unless the poll saw the preview, the texts stay empty and would prove nothing.
    EXPECT_TRUE(seen);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Проверка «1»"), QStringLiteral("Первая"), QStringLiteral("12,50"),
                                  QStringLiteral("Вторая"), QStringLiteral("3,00")}));
}

TEST(ReportDesigner, OpensNoLargerThanTheScreen)
{
    // A 1280x800 or smaller screen would cut off the property panel on the right.
    ReportTemplate tpl;
    ReportDesigner d(tpl);
    ReportPreview preview;
    // Sizes are checked right after construction, before any show, against the primary screen's
    // available area.
    const QSize avail = QGuiApplication::primaryScreen()->availableGeometry().size();
    for (const QWidget* w : {static_cast<const QWidget*>(&d), static_cast<const QWidget*>(&preview)}) {
        EXPECT_LE(w->width(), avail.width()) << w->metaObject()->className();
        EXPECT_LE(w->height(), avail.height()) << w->metaObject()->className();
    }
}

// Closing a modified designer asks whether to save. Cancel keeps the window open, while No closes
// it and leaves the template as edited.
TEST(ReportDesigner, ClosingWithUnsavedChangesAsksAndCancelKeepsItOpen)
{
    ReportTemplate tpl = parse(TwoBands);
    ReportDesigner d(tpl);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    d.document()->select({{0, 0}});
    // Moves Memo1 by 1 mm to the right, 10 to 11, which marks the document modified.
    d.document()->moveSelection(1, 0);
    ASSERT_TRUE(d.document()->isModified());
    // A modified document shows " *" at the end of the title.
    EXPECT_TRUE(d.windowTitle().endsWith(QStringLiteral(" *")));

    // Answers the question box with `button`, and notes its text.
    auto answer = [](QMessageBox::StandardButton button, QString* text) {
        QTimer::singleShot(50, [button, text] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            *text = box->text();
            box->button(button)->click();
        });
    };
    QString asked;
    answer(QMessageBox::Cancel, &asked);
    d.close();
    // Cancel refuses the close event, so the window stays visible.
    EXPECT_EQ(asked, QStringLiteral("Шаблон изменён. Сохранить изменения?"));
    EXPECT_TRUE(d.isVisible());

    asked.clear();
    answer(QMessageBox::No, &asked);
    d.close();
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_FALSE(d.isVisible());
    // No closes without saving, but the template in memory keeps the move.
    EXPECT_EQ(tpl.bands[0].objects[0].rect.left(), 11);   // the edit stays in the definition
}
