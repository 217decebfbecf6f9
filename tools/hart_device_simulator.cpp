// Serves one simulated HART field device on a pseudo-terminal, so that Corvane can be tried
// without a modem: start it, then open the printed port path in the program.
//
//   hart_device_simulator [--address N] [--hart5] [--device-type HEX] [--device-id HEX]
//                         [--manufacturer HEX] [--quiet]

#include "hart_device_simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

namespace {

// Reads a hexadecimal option with or without a leading "0x": "0x2606" becomes "2606" and then
// 9734. Empty or non-hex text, or a number above `maximum`, returns false and leaves `*value` as
// it was.
bool parseHex(const QString& text, quint32 maximum, quint32* value)
{
    bool ok = false;
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    // Parsed as 64 bits and compared before the narrowing cast, so a number too long for 32 bits
    // is refused instead of being cut to a smaller one that passes.
    const qulonglong parsed = digits.toULongLong(&ok, 16);
    if (!ok || parsed > maximum)
        return false;
    *value = quint32(parsed);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hart_device_simulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated HART field device on a pseudo-terminal."));
    parser.addHelpOption();
    const QCommandLineOption addressOption(QStringLiteral("address"), QStringLiteral("Polling address 0..63 (default 0)."),
                                           QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption hart5Option(QStringLiteral("hart5"),
                                         QStringLiteral("Answer command 0 in the 12-byte layout (universal revision 5)."));
    const QCommandLineOption typeOption(QStringLiteral("device-type"), QStringLiteral("Expanded device type, hex (default 2606)."),
                                        QStringLiteral("HEX"), QStringLiteral("2606"));
    const QCommandLineOption idOption(QStringLiteral("device-id"), QStringLiteral("24-bit device identifier, hex (default 123456)."),
                                      QStringLiteral("HEX"), QStringLiteral("123456"));
    const QCommandLineOption manufacturerOption(QStringLiteral("manufacturer"),
                                                QStringLiteral("16-bit manufacturer code, hex (default 0026)."),
                                                QStringLiteral("HEX"), QStringLiteral("0026"));
    const QCommandLineOption quietOption(QStringLiteral("quiet"), QStringLiteral("Do not print the requests."));
    parser.addOptions({addressOption, hart5Option, typeOption, idOption, manufacturerOption, quietOption});
    // Ends the process itself on --help or an unknown option, so the code below sees only
    // well-formed options, with defaults filled in for those left out.
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);

    HartDeviceSimulator simulator;
    // A reference, so the assignments below change the simulator's own configuration and nothing
    // has to be handed back before start().
    HartSimDeviceConfig& device = simulator.config();

    bool ok = false;
    // Read as decimal, unlike the hex options below: "10" is address ten and "0x10" is refused.
    // Bad option values exit with 2, a pseudo-terminal that cannot be opened with 1.
    const int address = parser.value(addressOption).toInt(&ok);
    if (!ok || address < 0 || address > 63) {
        err << "invalid --address (0..63)\n";
        return 2;
    }
    device.pollingAddress = address;
    quint32 value = 0;
    // The limit of 0xFFFF is what makes the cast to quint16 below lossless; 10000 hex (65536) is
    // already refused here.
    if (!parseHex(parser.value(typeOption), 0xFFFF, &value)) {
        err << "invalid --device-type (hex, up to FFFF)\n";
        return 2;
    }
    device.expandedDeviceType = quint16(value);
    if (!parseHex(parser.value(idOption), 0xFFFFFF, &value)) {
        err << "invalid --device-id (hex, up to FFFFFF)\n";
        return 2;
    }
    device.deviceId = value;
    if (!parseHex(parser.value(manufacturerOption), 0xFFFF, &value)) {
        err << "invalid --manufacturer (hex, up to FFFF)\n";
        return 2;
    }
    device.manufacturerId = quint16(value);
    // Layout and revision change together, so that the device does not answer in the short layout
    // while reporting a later revision.
    if (parser.isSet(hart5Option)) {
        device.hart5Layout = true;
        device.universalRevision = 5;
    }

    QString error;
    if (!simulator.start(&error)) {
        err << "cannot open a pseudo-terminal: " << error << '\n';
        return 1;
    }

    // The port path is the only thing written to standard output; the banner, the trace and the
    // errors go to standard error, so a script can read the path as one line. The flush is needed
    // because the program now stays in its event loop, and a buffered path would not reach a
    // reader.
    out << simulator.slavePath() << '\n';
    out.flush();
    err << "HART device at polling address " << address << ", unique address "
        << simulator.uniqueAddress().toHex(' ').toUpper() << "; Ctrl+C to stop\n";
    err.flush();

    if (!parser.isSet(quietOption)) {
        // `err` is captured by reference: it is declared before the simulator and therefore
        // destroyed after it, so it outlives every signal the simulator can send.
        QObject::connect(&simulator, &HartDeviceSimulator::requestReceived, &app,
                         [&err](int command, const QByteArray& frame) {
                             err << "RX CMD " << command << ": " << frame.toHex(' ').toUpper() << '\n';
                             err.flush();
                         });
        QObject::connect(&simulator, &HartDeviceSimulator::bytesSent, &app, [&err](const QByteArray& bytes) {
            err << "TX " << bytes.toHex(' ').toUpper() << '\n';
            err.flush();
        });
    }

    return app.exec();
}
