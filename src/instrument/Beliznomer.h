#pragma once
// Whiteness meters: the common meter record, the "Блик" meter and the factory that builds a
// meter from the class name kept in the settings file or the type caption shown to the user.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>

class InputLogSink;
namespace ini { class IniFile; }

// Serial line settings; the integer fields are the item indices of the settings dialog's lists.
// A new record is all zero: the defaults of a meter without settings come from LoadFromIni.
struct TComSettings {
    qint32 Baud = 0;       // index into 50 .. 921600 baud; 12 is 9600
    qint32 Port = 0;       // COM port number, 1 is COM1
    qint32 Even = 0;       // parity: none, even, odd, mark, space
    qint32 Data = 0;       // data bits: 5, 6, 7, 8
    qint32 Stop = 0;       // stop bits: 1, 2
    qint32 Period = 0;     // polling period in ms; stored and carried only
    bool Listening = false; // stored and carried only
};

class TBeliznomer {
public:
    TBeliznomer() = default;
    virtual ~TBeliznomer() = default;
    TBeliznomer(const TBeliznomer&) = delete;
    TBeliznomer& operator=(const TBeliznomer&) = delete;

    // User-visible type name ("Блик").
    virtual QString TypeCaption() const = 0;
    // The name kept under "ClassName" in the meter's settings section.
    virtual QString ClassName() const;

    // Reads/writes "Name", "Enable" and the seven "COM_" keys of the section. Always true;
    // errors of the settings file pass through.
    virtual bool LoadFromIni(ini::IniFile& ini, const QString& section);
    virtual bool SaveToIni(ini::IniFile& ini, const QString& section);

    // Consumes one chunk of received bytes (count <= 0: none), noting what it received and read
    // in the log. True when the chunk completed a reading, which is then in FLastResult. May
    // throw what the log throws.
    virtual bool ParseInput(const char* buf, int count, InputLogSink& log) = 0;

    // Bytes of a chunk that came after the reading it completed: the start of the next reading
    // (the operator measured again while the dialog was open). They are fed before anything read
    // later; ParseInput puts them in front of a chunk it is given while they still wait.
    bool HasPendingInput() const { return !FPendingInput.isEmpty(); }
    bool ParsePendingInput(InputLogSink& log);

    void SetEnable(bool enable) { FEnable = enable; }
    void SetID(qint32 id) { FID = id; }
    void SetName(const QString& name) { FName = name; }

    QString FName;
    bool FEnable = false;
    float FLastResult = 0.0f;
    qint32 FID = 0;
    TComSettings FComSettings;

protected:
    QByteArray FPendingInput;
};

// The "Блик" meter: a reading arrives as text ("= 54.3 y.e.") or as a 7-byte frame
// STX, four bytes of an IEEE-754 single (most significant first), checksum, ETX.
class TBelBlik : public TBeliznomer {
public:
    TBelBlik() = default;

    static QString Caption();            // "Блик"
    static QString StaticClassName();    // "TBelBlik"

    QString TypeCaption() const override;
    QString ClassName() const override;
    bool ParseInput(const char* buf, int count, InputLogSink& log) override;

    unsigned char FBuf[7] = {0, 0, 0, 0, 0, 0, 0}; // frame being assembled
    qint32 FBufLen = 0;                              // bytes held in FBuf, 0..7
    QByteArray FText;                                // text gathered for the text form

private:
    bool parseChunk(const char* buf, int count, InputLogSink& log);
    void takeTextReading(qsizetype k1, qsizetype k2, InputLogSink& log);
};

using TMeterFactory = std::unique_ptr<TBeliznomer> (*)();

// The meter class a name denotes: its class name or its type caption, exactly as written;
// nullptr when none.
TMeterFactory FindMeterClass(const QString& name);
// A new meter of the class the name denotes; nullptr for an unknown name.
std::unique_ptr<TBeliznomer> CreateMeter(const QString& name);
// Type captions of every known meter class, for the type list of the meters dialog.
QStringList MeterTypeCaptions();
