#pragma once
// The designer's property panel: the page and the report when nothing is chosen, the current
// band, or the selected objects, as the document has them. An edit applies to every selected
// object it fits (so ten column cells get their frames in one step) and becomes one step on the
// document's undo stack.
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace report {

class DesignerDocument;
struct ReportObject;

class DesignerProperties : public QWidget {
    Q_OBJECT
public:
    explicit DesignerProperties(DesignerDocument* document, QWidget* parent = nullptr);

    // Shows what the document has chosen now; editors keep their cursor when the value is the
    // same. Runs on every change of the document.
    void load();

    // The text editor, for inserting an expression at its cursor.
    QPlainTextEdit* textEdit() const { return m_text; }

private:
    QDoubleSpinBox* mmSpin(const QString& name, double min, double max, double step = 1.0);
    QPushButton* colorButton(const QString& name);
    void setColorButton(QPushButton* button, const QColor& color);
    void buildPage();
    void buildBand();
    void buildObject();
    void commitText();
    void editAll(const QString& what, const std::function<void(ReportObject&)>& change,
                 const QString& mergeKey = {});
    void editTexts(const QString& what, const std::function<void(ReportObject&)>& change,
                   const QString& mergeKey = {});

    DesignerDocument* m_doc;
    bool m_loading = false;

    QGroupBox* m_pageBox = nullptr;
    QDoubleSpinBox *m_pageW, *m_pageH, *m_mL, *m_mT, *m_mR, *m_mB;
    QComboBox* m_orient;
    QCheckBox* m_twoPass;

    QGroupBox* m_bandBox = nullptr;
    QLabel* m_bandType;
    QLineEdit* m_bandName;
    QDoubleSpinBox* m_bandHeight;
    QComboBox* m_bandSource;
    QCheckBox* m_bandRepeat;
    QCheckBox* m_bandFirstPage;

    QGroupBox* m_objBox = nullptr;
    QLabel* m_objKind;
    QLineEdit* m_objName;
    QDoubleSpinBox *m_x, *m_y, *m_w, *m_h;

    QGroupBox* m_textBox = nullptr;
    QPlainTextEdit* m_text;
    QComboBox* m_family;
    QDoubleSpinBox* m_size;
    QCheckBox *m_bold, *m_italic, *m_underline, *m_wrap;
    QPushButton* m_fontColor;
    QComboBox *m_halign, *m_valign;
    QCheckBox *m_fLeft, *m_fTop, *m_fRight, *m_fBottom;
    QDoubleSpinBox* m_frameWidth;
    QPushButton* m_frameColor;
    QCheckBox* m_fillOn;
    QPushButton* m_fill;
    QDoubleSpinBox *m_pL, *m_pT, *m_pR, *m_pB;
    QComboBox *m_format, *m_pattern, *m_decimal;

    QGroupBox* m_lineBox = nullptr;
    QDoubleSpinBox* m_lineWidth;
    QPushButton* m_lineColor;
};

} // namespace report
