#pragma once

// The texts the frame monitor shows for a HART frame: the data column of a trace row, the detail
// pane, a one-line result and the byte notation "0X1F". The responses of the standard universal
// and common-practice commands are decoded from built-in knowledge; any other response is decoded
// through the loaded DD catalog, when there is one. Pure text formatting: no state, no failure.

#include "hart_frame.h"

#include <QByteArray>
#include <QList>
#include <QString>

class DdCatalog;

class HartFrameFormatter
{
public:
    HartFrameFormatter() = delete;

    // A response with code and status: the hex of the payload after them; anything else: the hex
    // of the whole data field. "无" when there is nothing to show.
    static QString frameDataText(const HartFrame& frame);

    // "0X" and two upper-case hexadecimal digits.
    static QString hexByte(quint8 value);

    // The unit written behind a value: nothing for code 250 ("not used"), else the Common Table 2
    // symbol, or "unit %1" with the code where the table has none.
    static QString unitText(quint8 unitCode);

    // One of the 37 standard commands whose responses have built-in lines.
    static bool isStandardParsedCommand(int command);

    // One line per decoded field of a standard command's response payload (the data after code
    // and status). Empty when the command has no lines or the payload does not fit its layout.
    static QList<QString> standardResponseLines(int command, const QByteArray& responseData);

    // The detail pane text of a frame. `direction` and `time` do not enter the text. `catalog`
    // may be null; it is asked only for commands outside the standard set.
    static QString frameDetailText(const QString& direction, const QString& time, const HartFrame& frame,
                                   const DdCatalog* catalog);

    // One line that sums up the frame. `catalog` may be null.
    static QString frameResultText(const HartFrame& frame, const DdCatalog* catalog);
};
