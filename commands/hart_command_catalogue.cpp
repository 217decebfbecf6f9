/*
 * Builds the fixed table of standard HART commands that is available without any DD package, and
 * finds a definition by its command number. builtInCommands makes every entry through row, which
 * derives the id, the polling flag and the payload bytes, and passes them to command, which fills
 * the record and marks it sendable. No state is kept between calls: each call of builtInCommands
 * builds a new list that the caller owns, and findHartCommand works on whatever list it is handed,
 * built in or imported.
 */
#include "hart_command.h"

namespace {

// Copies the arguments into a record and adds the marks that all built-in entries share: the name
// source, the status text and the sendable flag. Fields not set here keep the defaults of
// HartCommandDefinition, so a new field that built-in commands need has to be filled here.
HartCommandDefinition command(const QString& id, int commandNumber, const QString& name, const QString& category,
                              const QString& access, const QString& description, bool pollingCandidate,
                              const QString& requestHint, const QByteArray& defaultPayload)
{
    HartCommandDefinition definition;
    definition.id = id;
    definition.commandNumber = commandNumber;
    definition.name = name;
    definition.category = category;
    definition.access = access;
    definition.description = description;
    definition.pollingCandidate = pollingCandidate;
    definition.requestHint = requestHint;
    definition.defaultPayload = defaultPayload;
    definition.nameSource = QStringLiteral("内置定义");
    // Sendable says only that the command has a number and a known format. A payload the user has
    // not filled in yet is still turned down by the length check of buildHartCommandFrame.
    definition.sendable = true;
    definition.statusText = QStringLiteral("内置命令");
    return definition;
}

// One catalogue row; the identifier is derived from the number.
HartCommandDefinition row(int number, const QString& name, const QString& category, const QString& access,
                          const QString& description, const QString& requestHint = QString(),
                          const char* defaultPayloadHex = "")
{
    // Polling is limited to five commands by number, not by access: command 8 is also a Read but
    // gets false, while command 9 gets true. Imported DD commands follow another rule, where every
    // Read is a candidate.
    const bool polling = number == 1 || number == 2 || number == 3 || number == 9 || number == 33;
    // The id prefix "builtin:" keeps these ids apart from imported ones, which start with "dd:".
    // fromHex turns two digits into one byte, so "0001" gives the two bytes 00 01, and the default
    // "" gives an empty payload.
    return command(QStringLiteral("builtin:%1").arg(number), number, name, category, access, description, polling,
                   requestHint, QByteArray::fromHex(QByteArray(defaultPayloadHex)));
}

} // namespace

// Returns the entries in ascending command number, each number once. Adding a command here usually
// also means adding its length rule to requestLengthRequirement, since a number without a rule
// there is accepted with any length up to the frame limit.
QList<HartCommandDefinition> HartCommandRepository::builtInCommands()
{
    const QString read = QStringLiteral("Read");
    const QString write = QStringLiteral("Write");
    const QString action = QStringLiteral("Action");
    const QString u = QStringLiteral("Universal");
    const QString cp = QStringLiteral("Common Practice");

    QList<HartCommandDefinition> list;
    // Matches the number of rows below, so the list grows without reallocating. A wrong figure
    // would cost only time or memory, not entries.
    list.reserve(37);
    // A default payload is given only where it already passes the length check and makes a usable
    // starting value. F6 F7 F8 F9 are the variable codes 246 to 249 named in the hints, and four
    // zero bytes are the FLOAT 0.0 that leaves fixed current mode. Rows such as 34 or 44 have
    // none, so their empty payload is refused until the user enters a value. Command 38 also
    // starts empty, but there the frame builder can put in the change counter.
    list << row(0, QStringLiteral("读取唯一标识"), u, read,
                QStringLiteral("扫描设备并读取制造商、设备类型、设备 ID、HART 修订等基础身份信息。"))
         << row(1, QStringLiteral("读取主变量"), u, read, QStringLiteral("读取 PV 单位和主变量值。"))
         << row(2, QStringLiteral("读取回路电流"), u, read, QStringLiteral("读取回路电流和量程百分比。"))
         << row(3, QStringLiteral("读取动态变量"), u, read, QStringLiteral("读取 PV/SV/TV/QV 以及回路电流。"))
         << row(6, QStringLiteral("写轮询地址"), u, write,
                QStringLiteral("设置短地址。发送前请确认现场设备和回路模式。"),
                QStringLiteral("填写轮询地址（0-63）并选择回路电流模式，程序会自动编码。"), "0001")
         << row(7, QStringLiteral("读取回路组态"), u, read, QStringLiteral("读取轮询地址和回路电流模式。"))
         << row(8, QStringLiteral("读取变量分类"), u, read, QStringLiteral("读取动态变量分类信息。"))
         << row(9, QStringLiteral("读取变量和状态"), u, read,
                QStringLiteral("读取设备变量、变量状态和扩展状态。"),
                QStringLiteral("填写 1-8 个十进制设备变量码；默认 246/247/248/249 表示 PV/SV/TV/QV。"), "F6F7F8F9")
         << row(11, QStringLiteral("按 Tag 读取唯一标识"), u, read, QStringLiteral("按短 Tag 查询设备唯一标识。"),
                QStringLiteral("填写最多 8 个字符的短 Tag，程序会自动转换为 Packed ASCII。"))
         << row(12, QStringLiteral("读取 Message"), u, read, QStringLiteral("读取设备 Message 文本。"))
         << row(13, QStringLiteral("读取 Tag/Descriptor/Date"), u, read, QStringLiteral("读取短 Tag、描述符和日期。"))
         << row(14, QStringLiteral("读取 PV 传感器信息"), u, read, QStringLiteral("读取 PV 传感器上下限和最小量程。"))
         << row(15, QStringLiteral("读取输出信息"), u, read,
                QStringLiteral("读取报警选择、传递函数、量程和阻尼等输出信息。"))
         << row(16, QStringLiteral("读取最终装配号"), u, read, QStringLiteral("读取最终装配号。"))
         << row(17, QStringLiteral("写入 Message"), u, write, QStringLiteral("写入最多 32 字符的设备 Message。"),
                QStringLiteral("填写 Message 文本，程序会自动转换为 HART Packed ASCII。"))
         << row(18, QStringLiteral("写入 Tag/Descriptor/Date"), u, write,
                QStringLiteral("写入 8 字符短 Tag、16 字符描述符和日期。"),
                QStringLiteral("分别填写短 Tag、描述符和日期，程序会自动编码。"))
         << row(19, QStringLiteral("写入最终装配号"), u, write, QStringLiteral("写入 24 位最终装配号。"),
                QStringLiteral("填写十进制最终装配号（0-16777215）。"))
         << row(20, QStringLiteral("读取 Long Tag"), u, read, QStringLiteral("读取长 Tag。"))
         << row(21, QStringLiteral("按 Long Tag 读取唯一标识"), u, read,
                QStringLiteral("按 32 字符 Long Tag 查询设备唯一标识。"),
                QStringLiteral("填写最多 32 个 ISO Latin-1 字符的 Long Tag。"))
         << row(22, QStringLiteral("写入 Long Tag"), u, write, QStringLiteral("写入 32 字符 Long Tag。"),
                QStringLiteral("填写最多 32 个 ISO Latin-1 字符的 Long Tag。"))
         << row(33, QStringLiteral("读取设备变量"), cp, read, QStringLiteral("读取指定设备变量。"),
                QStringLiteral("填写 1-4 个十进制设备变量码；246/247/248/249 表示 PV/SV/TV/QV。"), "F6F7F8F9")
         << row(34, QStringLiteral("写入 PV 阻尼"), cp, write, QStringLiteral("写入 PV 阻尼时间，单位秒。"),
                QStringLiteral("4 字节 IEEE-754 大端 FLOAT。"))
         << row(35, QStringLiteral("写入 PV 量程"), cp, write,
                QStringLiteral("写入 PV 单位码、量程上限和量程下限。"),
                QStringLiteral("9 字节：单位码 1B + URV FLOAT 4B + LRV FLOAT 4B。"))
         << row(38, QStringLiteral("复位组态变化标志"), u, action,
                QStringLiteral("复位 Configuration Changed 标志；HART 7 应携带最近一次 CMD 0 返回的组态变更计数器。"),
                QStringLiteral("推荐 2 字节当前 Configuration Change Counter；仅在尚未读取计数器时保留空载荷的 HART 6 兼容行为。"))
         << row(40, QStringLiteral("进入/退出固定电流模式"), cp, write,
                QStringLiteral("设置固定模拟输出；0.0 表示退出固定模式。"),
                QStringLiteral("电流模式填写 mA，电压模式填写 V DC；0 表示退出固定模式。"), "00000000")
         << row(43, QStringLiteral("设置 PV 零点"), cp, action, QStringLiteral("把当前施加过程设置为 PV 零点。"))
         << row(44, QStringLiteral("写入 PV 单位"), cp, write, QStringLiteral("写入 PV 单位码。"),
                QStringLiteral("1 字节 HART 单位码。"))
         << row(45, QStringLiteral("校正回路电流零点"), cp, write, QStringLiteral("在固定最小电流模式下写入外部实测值。"),
                QStringLiteral("4 字节 IEEE-754 大端 FLOAT；电流模式为 mA，电压模式为 V DC。"))
         << row(46, QStringLiteral("校正回路电流增益"), cp, write, QStringLiteral("在固定最大电流模式下写入外部实测值。"),
                QStringLiteral("4 字节 IEEE-754 大端 FLOAT；电流模式为 mA，电压模式为 V DC。"))
         << row(47, QStringLiteral("写入 PV 传递函数"), cp, write, QStringLiteral("写入 PV 传递函数码。"),
                QStringLiteral("1 字节 Common Table 3 枚举码。"))
         << row(48, QStringLiteral("读取附加状态"), u, read, QStringLiteral("读取附加设备状态字节。"))
         << row(50, QStringLiteral("读取动态变量分配"), cp, read,
                QStringLiteral("读取实际映射到 PV/SV/TV/QV 的设备变量码。"))
         << row(81, QStringLiteral("读取设备变量校正规则"), cp, read,
                QStringLiteral("读取指定设备变量支持的 Trim 点、单位和允许范围。"),
                QStringLiteral("1 字节实际设备变量码；可先用 CMD 50 获取 PV 映射。"))
         << row(82, QStringLiteral("写入设备变量校正点"), cp, write, QStringLiteral("写入设备变量低点或高点校正值。"),
                QStringLiteral("7 字节：设备变量码 + Trim Point 码（1 低/2 高）+ 单位码 + FLOAT。"))
         << row(105, QStringLiteral("读取 Burst 配置"), cp, read, QStringLiteral("读取 Burst 消息配置；默认读取消息 0。"),
                QStringLiteral("1 字节 Burst 消息号。"), "00")
         << row(108, QStringLiteral("写入 Burst 命令号"), cp, write,
                QStringLiteral("设置 Burst 响应命令；支持旧主机一字节兼容格式。"),
                QStringLiteral("填写 16 位十进制命令号和 Burst 消息号；按当前 3 字节格式编码。"))
         << row(109, QStringLiteral("控制 Burst 模式"), cp, write, QStringLiteral("启用或停用 Burst 消息 0。"),
                QStringLiteral("选择 Burst 控制方式并填写消息号；按当前 2 字节格式编码。"), "00");
    return list;
}

// Returns a pointer into the caller's list, not a copy. It stays valid only while that list lives
// and is not changed, so never pass a temporary list and keep the result.
const HartCommandDefinition* findHartCommand(const QList<HartCommandDefinition>& definitions, int commandNumber)
{
    for (const HartCommandDefinition& definition : definitions) {
        // The first match wins. In an imported list several commands can carry the same number,
        // and those without a known number are all negative, so a search for such a value finds
        // just the earliest of them.
        if (definition.commandNumber == commandNumber)
            return &definition;
    }
    // No entry has the number; callers must test for null before use.
    return nullptr;
}
