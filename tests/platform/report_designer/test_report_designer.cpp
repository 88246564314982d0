// The report designer driven as an operator drives it: its actions, its property panel, the
// mouse and the keyboard on the page. What it builds is saved, read back and prepared.
#include "platform/report/DesignerProperties.h"
#include "platform/report/DesignerScene.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/TemplateXml.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsItem>
#include <QMouseEvent>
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
    // rows is declared before sources, so it is already built when the constructor hands sources
    // its address; its two columns are NAME and VALUE, which the templates below reach as
    // src."NAME" and src."VALUE".
    MemorySource rows{QStringList{QStringLiteral("NAME"), QStringLiteral("VALUE")}};
    DataSources sources;
    // The value is an expression in single quotes, not plain text: prepared, it gives the text
    // Проверка «1» without the quotes, as the expected list in the first test shows.
    QVector<Variable> vars{{QStringLiteral("Title"), QStringLiteral("'Проверка «1»'")}};
    Data()
    {
        // Put through the pattern %2.2f with a comma separator, 12.5 and 3.0 come out as 12,50 and
        // 3,00 in the prepared texts.
        rows.addRow({QStringLiteral("Первая"), 12.5});
        rows.addRow({QStringLiteral("Вторая"), 3.0});
        sources.add(QStringLiteral("src"), &rows);
    }
};

// Looks up a property-panel editor by its object name. It throws instead of returning null, so a
// renamed editor fails the test with that name rather than crashing on a null pointer.
template <class W>
W* panel(ReportDesigner& d, const char* name)
{
    W* w = d.properties()->findChild<W*>(QString::fromLatin1(name));
    if (!w)
        throw std::runtime_error(std::string("no editor ") + name);
    return w;
}

// A parse that does not load records a non-fatal failure with the parser's error, and the partly
// filled template is still returned.
ReportTemplate parse(const char* xml)
{
    ReportTemplate t;
    QString error;
    EXPECT_EQ(parseTemplate(QByteArray(xml), QStringLiteral("test"), t, &error), LoadResult::Loaded)
        << error.toStdString();
    return t;
}

// options.now is fixed, so every preparation in these tests uses the same moment. Pages built from
// two templates can then be compared for equality even if a text depends on the current time.
PreparedReport prepared(const ReportTemplate& t, const Data& data)
{
    PreparedReport out;
    QString error;
    PrepareOptions options;
    options.now = QDateTime(QDate(2026, 3, 1), QTime(8, 30));
    EXPECT_TRUE(prepare(t, data.sources, data.vars, &out, &error, options)) << error.toStdString();
    return out;
}

// The reference the designer must reproduce from an empty template. Memo3's right alignment,
// padding "1.3 0 1.3 0", number format and comma separator match the panel steps of the first test
// one by one.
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

const char* const TwoBands = R"(<report version="1">
  <band type="ReportTitle" name="ReportTitle1" height="20">
    <text name="Memo1" left="10" top="2" width="40" height="6">Заголовок</text>
    <text name="Memo2" left="60" top="2" width="40" height="6">Второй</text>
  </band>
  <band type="MasterData" name="MasterData1" height="10" dataSource="src">
    <text name="Memo3" left="0" top="0" width="30" height="5">[src."NAME"]</text>
  </band>
</report>)";

// Scene coordinates are millimetres. The result is in viewport pixels and rounded to whole pixels,
// so how finely a millimetre position can be hit depends on the zoom.
QPoint viewPoint(ReportDesigner& d, const QPointF& sceneMm)
{
    return d.view()->mapFromScene(sceneMm);
}

// A drag on the page, as the mouse does it: press, two moves, release, then the deferred step.
void drag(ReportDesigner& d, const QPointF& fromMm, const QPointF& toMm, Qt::KeyboardModifiers mods = {})
{
    // A graphics view takes its mouse events on the viewport, so every event is sent there and not
    // to the view.
    QWidget* vp = d.view()->viewport();
    const QPoint a = viewPoint(d, fromMm), b = viewPoint(d, toMm);
    QTest::mousePress(vp, Qt::LeftButton, mods, a);
    // The view sees movement at the midpoint before the final point, as a real drag would produce.
    for (const QPoint& at : {(a + b) / 2, b}) {
        // QTest::mouseMove carries no modifiers; the drag reads Alt from them.
        QMouseEvent move(QEvent::MouseMove, at, vp->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, mods);
        QApplication::sendEvent(vp, &move);
    }
    QTest::mouseRelease(vp, Qt::LeftButton, mods, b);
    // Runs work posted during the release, so the template has been updated by the time the caller
    // checks it.
    QApplication::processEvents();
}

} // namespace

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
    // The stack is marked clean just before actNew; the empty band list that follows shows the
    // action went through.
    d.undoStack()->setClean();
    d.action(QStringLiteral("actNew"))->trigger();
    ASSERT_TRUE(tpl.bands.isEmpty());

    // The fields and the variable given are offered.
    const QList<QTreeWidgetItem*> offered = d.fieldTree()->findItems(QStringLiteral("VALUE"), Qt::MatchRecursive);
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0]->data(0, Qt::UserRole).toString(), QStringLiteral("src.\"VALUE\""));
    const QList<QTreeWidgetItem*> title = d.fieldTree()->findItems(QStringLiteral("Title"), Qt::MatchRecursive);
    ASSERT_EQ(title.size(), 1);

    // Page: landscape, two passes.
    d.setCurrentBand(-1);
    panel<QComboBox>(d, "pageOrientation")->setCurrentIndex(1);
    panel<QCheckBox>(d, "twoPass")->click();

    // Title band with the variable, inserted from the list.
    d.findChild<QAction*>(QStringLiteral("actAddBandReportTitle"))->trigger();
    panel<QDoubleSpinBox>(d, "bandHeight")->setValue(15);
    d.fieldTree()->setCurrentItem(title[0]);
    // Activating the variable's item puts a new object into the current band. Its selection {0, 0}
    // means band 0, object 0.
    emit d.fieldTree()->itemActivated(title[0], 0);
    ASSERT_EQ(d.selection(), (QVector<ObjectRef>{{0, 0}}));
    // Width 100 and bold match Memo1 in HandWritten.
    panel<QDoubleSpinBox>(d, "objectWidth")->setValue(100);
    panel<QCheckBox>(d, "fontBold")->click();

    // Data band with two fields: a row of cells, both framed, the number formatted.
    d.findChild<QAction*>(QStringLiteral("actAddBandMasterData"))->trigger();
    // The new data band is bound to "src", the only source given.
    EXPECT_EQ(tpl.bands[1].dataSource, QStringLiteral("src"));
    d.insertExpression(QStringLiteral("src.\"NAME\""));
    // With the selection cleared, the activated field becomes a second object in band 1, at {1,
    // 1}.
    d.select({});
    emit d.fieldTree()->itemActivated(offered[0], 0);
    ASSERT_EQ(d.selection(), (QVector<ObjectRef>{{1, 1}}));
    // Format index 1 and alignment index 2 turn into format="number" and halign="right". The two
    // paddings give padding="1.3 0 1.3 0".
    panel<QComboBox>(d, "formatKind")->setCurrentIndex(1);
    panel<QComboBox>(d, "halign")->setCurrentIndex(2);
    panel<QDoubleSpinBox>(d, "paddingLeft")->setValue(1.3);
    panel<QDoubleSpinBox>(d, "paddingRight")->setValue(1.3);
    // Both cells are selected, so one click on frameAll frames both, as frame="all" does on Memo2
    // and Memo3.
    d.select({{1, 0}, {1, 1}});
    panel<QPushButton>(d, "frameAll")->click();

    const QString file = dir.filePath(QStringLiteral("built.fr3"));
    QString error;
    ASSERT_TRUE(d.saveFile(file, &error)) << error.toStdString();
    // A successful save clears the modified state.
    EXPECT_FALSE(d.isModified());

    ReportTemplate reloaded;
    ASSERT_EQ(loadTemplate(file, reloaded, &error), LoadResult::Loaded) << error.toStdString();
    // The round trip through the file must give back the template exactly as built in memory.
    EXPECT_EQ(reloaded, tpl);
    EXPECT_EQ(reloaded.variable(QStringLiteral("Title")), QStringLiteral("''"));   // declared, filled by the caller

    // Prepared pages are compared, not templates, so attributes that make no difference to the
    // output cannot fail the test.
    const PreparedReport mine = prepared(reloaded, data);
    const PreparedReport hand = prepared(parse(HandWritten), data);
    ASSERT_EQ(mine.pageCount(), 1);
    EXPECT_EQ(mine.pages, hand.pages);
    QStringList texts;
    for (const PreparedBand& b : mine.pages[0].bands)
        for (const PreparedText& t : b.texts)
            texts << t.text;
    // Trace of the expected texts: the title expression loses its quotes, then each row gives NAME
    // and VALUE, so 12.5 becomes 12,50 and 3.0 becomes 3,00.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Проверка «1»"), QStringLiteral("Первая"), QStringLiteral("12,50"),
                                  QStringLiteral("Вторая"), QStringLiteral("3,00")}));

    // The designer's own preview prepares the same pages.
    PreparedReport viaDesigner;
    // The designer prepares from the sources and variables it was given through setDataSources and
    // setVariables.
    ASSERT_TRUE(d.prepareReport(&viaDesigner, &error)) << error.toStdString();
    EXPECT_EQ(viaDesigner.pageCount(), 1);
}

TEST(ReportDesigner, MouseMoveResizeAndPropertyChangeUndoAndRedo)
{
    Data data;
    ReportTemplate tpl = parse(TwoBands);
    const ReportTemplate original = tpl;
    ReportDesigner d(tpl);
    d.setDataSources(&data.sources);
    // The window has to be exposed before mapping and mouse events work. At zoom 2 each millimetre
    // covers more pixels, so offsets such as 0.3 mm survive the rounding to whole pixels.
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    d.setZoom(2.0);
    QApplication::processEvents();

    // Drag Memo1 by 12.3 mm right and 3.2 mm down: it lands on the 1 mm grid.
    const QPointF band0 = d.bandSceneRect(0).topLeft();
    d.view()->ensureVisible(QRectF(band0, QSizeF(120, 20)));
    drag(d, band0 + QPointF(20, 4), band0 + QPointF(32.3, 7.2));
    // Worked numbers: left 10 + 12.3 = 22.3 snaps to 22, and top 2 + 3.2 = 5.2 snaps to 5, on the
    // 1 mm grid.
    EXPECT_EQ(tpl.bands[0].objects[0].rect, QRectF(22, 5, 40, 6));
    EXPECT_EQ(tpl.bands[0].objects[1], original.bands[0].objects[1]);
    EXPECT_EQ(d.selection(), (QVector<ObjectRef>{{0, 0}}));
    EXPECT_EQ(d.undoStack()->undoText(), QStringLiteral("Перемещение"));

    d.action(QStringLiteral("actUndo"))->trigger();
    EXPECT_EQ(tpl, original);
    d.action(QStringLiteral("actRedo"))->trigger();
    EXPECT_EQ(tpl.bands[0].objects[0].rect, QRectF(22, 5, 40, 6));

    // Alt drags without the grid.
    drag(d, band0 + QPointF(30, 7), band0 + QPointF(30.5, 9), Qt::AltModifier);
    // Pressed inside Memo1 (22..62, 5..11) and moved 0.5 mm right with no snapping, the left edge
    // goes from 22 to 22.5. The tolerance covers the rounding to whole pixels.
    EXPECT_NEAR(tpl.bands[0].objects[0].rect.left(), 22.5, 0.15);

    // Resize from the right edge of Memo2 (60..100): to 110 mm.
    d.select({{0, 1}});
    // A press at x = 100 hits Memo2's right edge (60 + 40), so the drag resizes instead of moving.
    // 110.2 snaps to 110, making the width 50.
    drag(d, band0 + QPointF(100, 5), band0 + QPointF(110.2, 5));
    EXPECT_EQ(tpl.bands[0].objects[1].rect, QRectF(60, 2, 50.0, 6));
    EXPECT_EQ(d.undoStack()->undoText(), QStringLiteral("Изменение размера"));

    // Dropped on the data band, Memo2 moves into it.
    drag(d, band0 + QPointF(70, 5), d.bandSceneRect(1).topLeft() + QPointF(70, 3));
    ASSERT_EQ(tpl.bands[0].objects.size(), 1);
    ASSERT_EQ(tpl.bands[1].objects.size(), 2);
    EXPECT_EQ(tpl.bands[1].objects[1].name, QStringLiteral("Memo2"));
    EXPECT_EQ(tpl.bands[1].objects[1].rect, QRectF(60, 0, 50, 6));
    // Moving an object between bands is undone in one step.
    d.undoStack()->undo();
    EXPECT_EQ(tpl.bands[0].objects.size(), 2);

    // A property change from the panel is one step.
    d.select({{0, 0}});
    const ReportTemplate beforeBold = tpl;
    panel<QCheckBox>(d, "fontBold")->click();
    EXPECT_TRUE(tpl.bands[0].objects[0].font.bold);
    d.action(QStringLiteral("actUndo"))->trigger();
    EXPECT_EQ(tpl, beforeBold);
    // After an undo the panel shows the template's state again, not the last value clicked.
    EXPECT_FALSE(panel<QCheckBox>(d, "fontBold")->isChecked());
    d.action(QStringLiteral("actRedo"))->trigger();
    EXPECT_TRUE(tpl.bands[0].objects[0].font.bold);
    EXPECT_TRUE(panel<QCheckBox>(d, "fontBold")->isChecked());

    // Typing into the text editor is one step however many keys.
    QPlainTextEdit* text = panel<QPlainTextEdit>(d, "objectText");
    text->setFocus();
    // The cursor is put at the end so the typed keys are appended to the existing text.
    text->moveCursor(QTextCursor::End);
    const int steps = d.undoStack()->count();
    QTest::keyClicks(text, QStringLiteral(" N1"));
    EXPECT_EQ(tpl.bands[0].objects[0].text, QStringLiteral("Заголовок N1"));
    // Three keystrokes add a single command to the stack.
    EXPECT_EQ(d.undoStack()->count(), steps + 1);
    d.undoStack()->undo();
    EXPECT_EQ(tpl.bands[0].objects[0].text, QStringLiteral("Заголовок"));

    // Undo all the way gives back the template the designer was opened on.
    while (d.undoStack()->canUndo())
        d.undoStack()->undo();
    // Undoing every step from every test section brings the template back to what was parsed.
    EXPECT_EQ(tpl, original);
    d.undoStack()->setClean();
}

TEST(ReportDesigner, KeyboardMovesResizesWalksAndDeletes)
{
    ReportTemplate tpl = parse(TwoBands);
    const ReportTemplate original = tpl;
    ReportDesigner d(tpl);
    d.show();
    d.activateWindow();
    // Key events reach the view only once the window is active and the view has focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    QWidget* view = d.view();
    view->setFocus();

    d.select({{0, 0}});
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Down);
    // Each plain arrow steps one grid step of 1 mm: Memo1 goes from (10, 2) to (12, 3).
    EXPECT_EQ(tpl.bands[0].objects[0].rect, QRectF(12, 3, 40, 6));
    QTest::keyClick(view, Qt::Key_Left, Qt::ControlModifier);
    // Ctrl makes a 0.1 mm step: 12 becomes 11.9.
    EXPECT_EQ(tpl.bands[0].objects[0].rect, QRectF(11.9, 3, 40, 6));
    // Successive arrow moves of one selection are one step; Ctrl+Z and Ctrl+Y on the page.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    // One undo reverts all four arrow moves.
    EXPECT_EQ(tpl, original);
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(tpl.bands[0].objects[0].rect, QRectF(11.9, 3, 40, 6));

    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier | Qt::ControlModifier);
    // Shift resizes instead of moving: Right widens 40 to 41, and Ctrl+Shift+Down grows the height
    // by 0.1, from 6 to 6.1.
    EXPECT_EQ(tpl.bands[0].objects[0].rect, QRectF(11.9, 3, 41, 6.1));
    QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(tpl.bands[0].objects[0].rect.width(), 40);

    // A coarser grid makes coarser steps.
    d.setGridMm(5);
    QTest::keyClick(view, Qt::Key_Down);
    // With a 5 mm grid, one Down moves the top from 3 to 8.
    EXPECT_DOUBLE_EQ(tpl.bands[0].objects[0].rect.top(), 8);
    d.setGridMm(1);

    // Tab walks the objects of the current band.
    QTest::keyClick(view, Qt::Key_Tab);
    // Tab moves from Memo1 to Memo2, then wraps back to Memo1; Backtab goes the other way.
    EXPECT_EQ(d.selection(), (QVector<ObjectRef>{{0, 1}}));
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(d.selection(), (QVector<ObjectRef>{{0, 0}}));
    QTest::keyClick(view, Qt::Key_Backtab);
    EXPECT_EQ(d.selection(), (QVector<ObjectRef>{{0, 1}}));

    // Delete removes the selection; undo brings it back where it was.
    const ReportTemplate beforeDelete = tpl;
    // Memo2 is selected at this point, so Delete leaves only Memo1.
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_EQ(tpl.bands[0].objects.size(), 1);
    EXPECT_EQ(tpl.bands[0].objects[0].name, QStringLiteral("Memo1"));
    d.undoStack()->undo();
    EXPECT_EQ(tpl, beforeDelete);

    // Arrows with nothing selected change nothing.
    d.select({});
    const int steps = d.undoStack()->count();
    QTest::keyClick(view, Qt::Key_Right);
    // With nothing selected, an arrow key adds no command to the stack.
    EXPECT_EQ(d.undoStack()->count(), steps);
    d.undoStack()->setClean();
}

TEST(ReportDesigner, BandsAreAddedInPrintingOrderAndRemovedWithUndo)
{
    Data data;
    ReportTemplate tpl;
    ReportDesigner d(tpl);
    d.setDataSources(&data.sources);
    // addBand returns the index where the band was inserted, which follows printing order and not
    // call order. MasterData starts at 0, PageFooter goes after it, ReportTitle goes in front at
    // 0, and ColumnHeader goes between title and data at 1.
    EXPECT_EQ(d.addBand(Band::MasterData), 0);
    EXPECT_EQ(d.addBand(Band::PageFooter), 1);
    EXPECT_EQ(d.addBand(Band::ReportTitle), 0);
    EXPECT_EQ(d.addBand(Band::ColumnHeader), 1);
    QStringList names;
    for (const Band& b : tpl.bands)
        names << b.name;
    // Each name is the band type followed by 1, since each type appears once.
    EXPECT_EQ(names, (QStringList{QStringLiteral("ReportTitle1"), QStringLiteral("ColumnHeader1"),
                                  QStringLiteral("MasterData1"), QStringLiteral("PageFooter1")}));
    d.setCurrentBand(1);
    // The line is added to the current band, the column header at index 1, and is returned as a
    // band-and-object reference.
    const ObjectRef line = d.addLine();
    EXPECT_EQ(tpl.bands[1].objects[line.object].type, ReportObject::Line);
    EXPECT_EQ(tpl.bands[1].objects[line.object].rect.width(), 190);
    const ReportTemplate before = tpl;
    // Removing the current band moves MasterData1 up to index 1. The undo that follows brings back
    // the band together with its line.
    d.action(QStringLiteral("actRemoveBand"))->trigger();
    ASSERT_EQ(tpl.bands.size(), 3);
    EXPECT_EQ(tpl.bands[1].name, QStringLiteral("MasterData1"));
    d.undoStack()->undo();
    EXPECT_EQ(tpl, before);
    d.undoStack()->setClean();
}

TEST(ReportDesigner, OpensTheShippedTemplateAndSavesItUnchanged)
{
    QTemporaryDir dir;
    // VZ_SOURCE_DIR is joined to the path by string literal concatenation, so it must be a string
    // literal at compile time.
    const QString shipped = QStringLiteral(VZ_SOURCE_DIR "/src/reports/Report1.fr3");
    ReportTemplate expected;
    QString error;
    // The file is loaded directly, giving the reference that the designer's own open and save are
    // compared against.
    ASSERT_EQ(loadTemplate(shipped, expected, &error), LoadResult::Loaded) << error.toStdString();

    ReportTemplate tpl;
    ReportDesigner d(tpl);
    // Opening a file leaves no undo history and no modified state, and puts the file name in the
    // window title.
    ASSERT_TRUE(d.openFile(shipped, &error)) << error.toStdString();
    EXPECT_EQ(tpl, expected);
    EXPECT_FALSE(d.isModified());
    EXPECT_FALSE(d.undoStack()->canUndo());
    EXPECT_TRUE(d.windowTitle().contains(QStringLiteral("Report1.fr3")));
    // The seven variables of the template are offered even when the caller gives none.
    EXPECT_EQ(d.fieldTree()->findItems(QStringLiteral("SilosNum"), Qt::MatchRecursive).size(), 1);

    const QString copy = dir.filePath(QStringLiteral("copy.fr3"));
    // After this save, the designer's file name becomes the copy, which the checks further down
    // rely on.
    ASSERT_TRUE(d.saveFile(copy, &error)) << error.toStdString();
    ReportTemplate reread;
    ASSERT_EQ(loadTemplate(copy, reread, &error), LoadResult::Loaded);
    EXPECT_EQ(reread, expected);

    // A malformed or missing file is refused with its name; what is open stays.
    const QString bad = dir.filePath(QStringLiteral("bad.fr3"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<report version=\"1\">\n<band type=\"Nonsense\"/>\n</report>\n");
    f.close();
    // The unknown band type fails the load. The error names the file, and both the template and
    // the file name stay as they were.
    EXPECT_FALSE(d.openFile(bad, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("bad.fr3"))) << error.toStdString();
    EXPECT_EQ(tpl, expected);
    EXPECT_EQ(d.fileName(), copy);
    // A file that does not exist is refused the same way.
    EXPECT_FALSE(d.openFile(dir.filePath(QStringLiteral("none.fr3")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("none.fr3")));
    EXPECT_EQ(tpl, expected);

    // A save that cannot be written says so and keeps the template marked as changed.
    d.setCurrentBand(0);
    // Changing the band height marks the template modified, so the failed save can be seen not to
    // clear it.
    panel<QDoubleSpinBox>(d, "bandHeight")->setValue(55);
    EXPECT_TRUE(d.isModified());
    // The parent folders do not exist, so the write fails. The file name stays the copy and the
    // template stays modified.
    EXPECT_FALSE(d.saveFile(dir.filePath(QStringLiteral("no/such/folder/x.fr3")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(d.isModified());
    EXPECT_EQ(d.fileName(), copy);
    d.undoStack()->setClean();
}
